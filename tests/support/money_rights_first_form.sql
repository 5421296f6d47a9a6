-- What wages are made of is derived or checked by the database itself, whoever writes it:
--   * a day cell of the timesheet holds the sum of its records' or entries' hours;
--   * a record added by a foreman, a warehouse clerk or a report reader carries the price of the
--     price-list row it names (with the day-off and shift factors), the mark 'no' and no bonus;
--   * a household entry of those roles is priced by its type's norm or by the worker's average
--     piece rate;
--   * ids of records, entries and timesheet rows come from their sequences.
-- The administrator's writes stay as they were (other than the day cells). The version stamp moves
-- only forward, through a function. The account functions act only on the program's own accounts,
-- and take a password only as a SCRAM-SHA-256 verifier made on the workstation. The change history
-- names the account that wrote, as the server knows it.
-- Refusals begin with "piecework: ", which the program takes off and shows as they stand.
SET client_min_messages = warning;

-- A member of the foreman's, warehouse's or reader's group, and not the administrator's: the
-- accounts whose money-bearing writes the database checks. The company's other users, the owner
-- and the program's shared account (without personal accounts) are left as they were.
CREATE OR REPLACE FUNCTION accounts_dep.restricted_writer() RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
  SELECT NOT pg_has_role(session_user, 'piecework_admin', 'member')
     AND (pg_has_role(session_user, 'piecework_foreman', 'member')
          OR pg_has_role(session_user, 'piecework_warehouse', 'member')
          OR pg_has_role(session_user, 'piecework_reader', 'member'))
$$;

-- An account of one of the program's four groups (the administrator's included), not a superuser:
-- the accounts whose day-cell writes the database derives. The owner's and the company's other
-- users' writes are left as they were.
CREATE OR REPLACE FUNCTION accounts_dep.program_writer() RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
  SELECT NOT coalesce((SELECT rolsuper FROM pg_roles WHERE rolname = session_user), false)
     AND (pg_has_role(session_user, 'piecework_admin', 'member')
          OR pg_has_role(session_user, 'piecework_foreman', 'member')
          OR pg_has_role(session_user, 'piecework_warehouse', 'member')
          OR pg_has_role(session_user, 'piecework_reader', 'member'))
$$;

-- A new record's price: the list price of its row (the lowest norm price, as the price list shows
-- it) times 2 on a day off (the sheet's box, so either is allowed), 1.2 in the third shift and 1.5
-- in overtime, rounded to 4 decimals as the record editor rounds it.
CREATE OR REPLACE FUNCTION accounts_dep.smena_priced() RETURNS trigger LANGUAGE plpgsql
SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  product integer;
  list double precision;
  factor double precision;
BEGIN
  IF NOT accounts_dep.restricted_writer() THEN
    RETURN NEW;
  END IF;
  SELECT o.i_id, min(n.price)::numeric::double precision INTO product, list
    FROM accounts_dep.oper o JOIN accounts_dep.norm n ON n.o_id = o.id
   WHERE o.id = NEW.o_id
   GROUP BY o.i_id;
  IF list IS NULL THEN
    RAISE EXCEPTION 'piecework: Для операции записи нет цены в прейскуранте' USING ERRCODE = 'PWP01';
  END IF;
  IF NEW.i_id IS DISTINCT FROM product THEN
    RAISE EXCEPTION 'piecework: Изделие записи не совпадает с изделием строки прейскуранта' USING ERRCODE = 'PWP01';
  END IF;
  IF NEW.smena IS NULL OR NEW.smena NOT BETWEEN 1 AND 4 THEN
    RAISE EXCEPTION 'piecework: Смена записи должна быть от 1 до 4' USING ERRCODE = 'PWP01';
  END IF;
  factor := CASE NEW.smena WHEN 3 THEN 1.2 WHEN 4 THEN 1.5 ELSE 1 END;
  -- Half a unit of the 4th decimal either way: the workstation rounds in binary.
  IF NEW.cena IS NULL OR NOT (abs(NEW.cena - list * factor) <= 0.0000501
                              OR abs(NEW.cena - list * 2 * factor) <= 0.0000501) THEN
    RAISE EXCEPTION 'piecework: Цена записи не совпадает с ценой прейскуранта (%, смена %)',
      round(list::numeric, 4), NEW.smena USING ERRCODE = 'PWP01';
  END IF;
  NEW.ok := 'no';
  NEW.prize := 0;
  RETURN NEW;
END $$;

DROP TRIGGER IF EXISTS smena_priced ON accounts_dep.smena;
CREATE TRIGGER smena_priced BEFORE INSERT ON accounts_dep.smena
  FOR EACH ROW EXECUTE FUNCTION accounts_dep.smena_priced();

-- The worker's average piece rate for an entry of work type 7778, as "Расчитать ср.сд." computes
-- it: piece money per hour on the group's products in the entry's month, doubled on a day off.
CREATE OR REPLACE FUNCTION accounts_dep.average_piece_rate(worker numeric, nom numeric, m integer,
                                                          y integer, holiday integer) RETURNS numeric
LANGUAGE sql STABLE SET search_path = pg_catalog, pg_temp AS $$
  SELECT coalesce((
    SELECT CASE WHEN coalesce(sum(s.time), 0)::numeric(10,2) = 0 THEN 0
                ELSE coalesce(sum((s.kol_vo - s.brak) * (s.cena + s.cena * average_piece_rate.holiday)) / sum(time), 0)::numeric(10,2) END
      FROM cmn_classifier.item i, accounts_dep.smena s, accounts_dep.izdel gas, accounts_dep.person p
     WHERE i.id_level = 2 AND s.i_id = gas.id AND gas.id_class_item = i.id
       AND s.data < make_date(average_piece_rate.y, average_piece_rate.m, 1) + interval '1 month'
       AND s.data >= make_date(average_piece_rate.y, average_piece_rate.m, 1)
       AND p.id = s.w_id AND p.id = average_piece_rate.worker AND i.id = average_piece_rate.nom
     GROUP BY i.s_caption, i.id, p.id), 0)
$$;

-- A household entry's price: a norm price of its work type times 2 on a day off and 1.2 at night,
-- as the entry editor computes it, or for 7778 the worker's average piece rate. An entry whose
-- price, kind, worker, group and month stay as they were keeps its price (its hours may change).
CREATE OR REPLACE FUNCTION accounts_dep.fatigue_priced() RETURNS trigger LANGUAGE plpgsql
SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  factor double precision := 1;
BEGIN
  IF NOT accounts_dep.restricted_writer() THEN
    RETURN NEW;
  END IF;
  IF TG_OP = 'UPDATE'
     AND (NEW.price, NEW.id_o, NEW.id_p, NEW.id_nom, NEW.i_holiday, NEW.i_night, NEW.i_mnth, NEW.i_year)
         IS NOT DISTINCT FROM
         (OLD.price, OLD.id_o, OLD.id_p, OLD.id_nom, OLD.i_holiday, OLD.i_night, OLD.i_mnth, OLD.i_year) THEN
    RETURN NEW;
  END IF;
  IF coalesce(NEW.i_holiday, 0) <> 0 THEN
    factor := factor * 2;
  END IF;
  IF coalesce(NEW.i_night, 0) <> 0 THEN
    factor := factor * 1.2;
  END IF;
  IF NEW.price IS NOT NULL AND EXISTS (
       SELECT 1 FROM accounts_dep.norm n JOIN accounts_dep.oper o ON o.id = n.o_id
        WHERE o.vid = NEW.id_o AND abs(NEW.price - (n.price * factor)::numeric) <= 0.000001) THEN
    RETURN NEW;
  END IF;
  IF NEW.id_o = 7778 AND NEW.price IS NOT NULL
     AND NEW.price = accounts_dep.average_piece_rate(
           NEW.id_p, NEW.id_nom, coalesce(NEW.i_mnth, extract(month FROM NEW.d_date)::int),
           coalesce(NEW.i_year, extract(year FROM NEW.d_date)::int), NEW.i_holiday) THEN
    RETURN NEW;
  END IF;
  RAISE EXCEPTION 'piecework: Цена хоз. работы должна быть ценой нормы её вида (или среднесдельной ценой работника)'
    USING ERRCODE = 'PWP01';
END $$;

DROP TRIGGER IF EXISTS fatigue_priced ON accounts_dep.fatigue;
CREATE TRIGGER fatigue_priced BEFORE INSERT OR UPDATE ON accounts_dep.fatigue
  FOR EACH ROW EXECUTE FUNCTION accounts_dep.fatigue_priced();

-- A day cell holds the hours of its key's records (shift rows: smena > 0, by worker and shift) or
-- entries (household rows: smena = 0, by worker, work type and night flag) of that date, whichever
-- account of the program writes it. Only the cells a statement writes are looked at (all of them for a new row or a row
-- given another key); a written value equal in hours to the sum stays as written (null and 0 both
-- mean no hours), any other becomes the sum. The program's day-cell writes and rebuilds write these
-- sums already and pass unchanged.
CREATE OR REPLACE FUNCTION accounts_dep.h_tabel_day_hours() RETURNS trigger LANGUAGE plpgsql
SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  n jsonb := to_jsonb(NEW);
  o jsonb;
  every_day boolean := TG_OP = 'INSERT';
  fresh jsonb := '{}';
  patch jsonb := '{}';
  first date;
  col text;
  total numeric;
BEGIN
  IF NOT accounts_dep.program_writer() THEN
    RETURN NEW;
  END IF;
  IF TG_OP = 'UPDATE' THEN
    o := to_jsonb(OLD);
    every_day := (NEW.w_id, NEW.smena, NEW.i_type, NEW.i_night, NEW.month, NEW.year)
                 IS DISTINCT FROM (OLD.w_id, OLD.smena, OLD.i_type, OLD.i_night, OLD.month, OLD.year);
  END IF;
  IF NEW.month BETWEEN 1 AND 12 AND NEW.year BETWEEN 1 AND 9999 THEN
    first := make_date(NEW.year, NEW.month, 1);
    IF NEW.smena > 0 THEN
      SELECT coalesce(jsonb_object_agg(extract(day FROM x.data)::int::text, x.tim), '{}') INTO fresh
        FROM (SELECT s.data, sum(s.time) AS tim FROM accounts_dep.smena s
               WHERE s.w_id = NEW.w_id AND s.smena = NEW.smena
                 AND s.data >= first AND s.data < first + interval '1 month'
               GROUP BY s.data) x;
    ELSIF NEW.smena = 0 THEN
      SELECT coalesce(jsonb_object_agg(extract(day FROM x.d_date)::int::text, x.tim), '{}') INTO fresh
        FROM (SELECT f.d_date, sum(f.cnt) AS tim FROM accounts_dep.fatigue f
               WHERE f.id_p = NEW.w_id AND f.id_o = NEW.i_type AND f.id_o <> 0
                 AND f.i_night IS NOT DISTINCT FROM NEW.i_night
                 AND f.d_date >= first AND f.d_date < first + interval '1 month'
               GROUP BY f.d_date) x;
    END IF;
  END IF;
  FOR d IN 1..31 LOOP
    col := 'd' || d;
    IF every_day OR n -> col IS DISTINCT FROM o -> col THEN
      total := (fresh ->> d::text)::numeric;
      IF coalesce((n ->> col)::numeric, 0) <> coalesce(total, 0) THEN
        patch := patch || jsonb_build_object(col, total);
      END IF;
    END IF;
  END LOOP;
  IF patch <> '{}' THEN
    NEW := jsonb_populate_record(NEW, patch);
  END IF;
  RETURN NEW;
END $$;

DROP TRIGGER IF EXISTS h_tabel_day_hours ON accounts_dep.h_tabel;
CREATE TRIGGER h_tabel_day_hours BEFORE INSERT OR UPDATE ON accounts_dep.h_tabel
  FOR EACH ROW EXECUTE FUNCTION accounts_dep.h_tabel_day_hours();

-- Ids come from the sequences: the writes are granted on every column but the id.
REVOKE INSERT, UPDATE ON accounts_dep.fatigue, accounts_dep.h_tabel
  FROM piecework_reader, piecework_foreman, piecework_warehouse, piecework_admin;
REVOKE INSERT, UPDATE ON accounts_dep.smena FROM piecework_foreman, piecework_admin;
GRANT INSERT (id_nom, id_o, id_p, d_date, i_mnth, i_year, i_smena, cnt, price, i_holiday, i_night),
      UPDATE (id_nom, id_o, id_p, d_date, i_mnth, i_year, i_smena, cnt, price, i_holiday, i_night)
  ON accounts_dep.fatigue TO piecework_reader, piecework_foreman, piecework_warehouse, piecework_admin;
GRANT INSERT (w_id, month, year, smena, i_type, i_night, d1, d2, d3, d4, d5, d6, d7, d8, d9, d10, d11,
              d12, d13, d14, d15, d16, d17, d18, d19, d20, d21, d22, d23, d24, d25, d26, d27, d28,
              d29, d30, d31),
      UPDATE (w_id, month, year, smena, i_type, i_night, d1, d2, d3, d4, d5, d6, d7, d8, d9, d10, d11,
              d12, d13, d14, d15, d16, d17, d18, d19, d20, d21, d22, d23, d24, d25, d26, d27, d28,
              d29, d30, d31)
  ON accounts_dep.h_tabel TO piecework_reader, piecework_foreman, piecework_warehouse, piecework_admin;
GRANT INSERT (data, smena, w_id, i_id, o_id, cena, kol_vo, brak, color, time, ok, vvod, prize, id_doc,
              id_doc_item, f_gds_qty_use, id_gds_use, id_cons_use)
  ON accounts_dep.smena TO piecework_foreman, piecework_admin;
GRANT UPDATE (data, smena, w_id, i_id, o_id, cena, kol_vo, brak, color, time, ok, vvod, prize, id_doc,
              id_doc_item, f_gds_qty_use, id_gds_use, id_cons_use)
  ON accounts_dep.smena TO piecework_admin;

-- The build's stamp: read by every account, raised only through this function, only forward and
-- never to a date after today (a build is never stamped later than the day it was made; a day's
-- slack for the workstations' time zones).
REVOKE INSERT (d, t), UPDATE (d, t) ON accounts_dep.ver
  FROM piecework_start, piecework_reader, piecework_foreman, piecework_warehouse;
CREATE OR REPLACE FUNCTION accounts_dep.raise_build_stamp(d integer, t integer) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  IF d IS NULL OR t IS NULL OR t < 0 OR t >= 86400
     OR d > to_char((now() AT TIME ZONE 'UTC')::date + 1, 'YYYYMMDD')::integer THEN
    RAISE EXCEPTION 'piecework: Отметка сборки % неверна: она позже сегодняшнего дня', d
      USING ERRCODE = 'PWV01';
  END IF;
  LOCK TABLE accounts_dep.ver IN SHARE ROW EXCLUSIVE MODE;
  IF NOT EXISTS (SELECT 1 FROM accounts_dep.ver) THEN
    INSERT INTO accounts_dep.ver(d, t) VALUES (raise_build_stamp.d, raise_build_stamp.t);
  ELSE
    UPDATE accounts_dep.ver v SET d = raise_build_stamp.d, t = raise_build_stamp.t
     WHERE v.d < raise_build_stamp.d OR (v.d = raise_build_stamp.d AND v.t < raise_build_stamp.t);
  END IF;
END $$;
REVOKE ALL ON FUNCTION accounts_dep.raise_build_stamp(integer, integer) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION accounts_dep.raise_build_stamp(integer, integer)
  TO piecework_reader, piecework_foreman, piecework_warehouse, piecework_admin;

-- The program's own accounts: made by add_account, or adopted once by adopt_account. The role's
-- oid is kept, so that a role dropped and made again under the same name by someone else is not
-- taken for the program's.
CREATE TABLE IF NOT EXISTS accounts_dep.program_account (
  account  name PRIMARY KEY,
  role_oid oid NOT NULL,
  added_at timestamp NOT NULL DEFAULT now(),
  added_by name NOT NULL DEFAULT session_user
);
REVOKE ALL ON accounts_dep.program_account FROM PUBLIC;

-- A login of one of the program's groups and nothing else: no other membership, no members, no
-- attribute beyond LOGIN. Only such a role may be the program's account.
CREATE OR REPLACE FUNCTION accounts_dep.plain_program_login(account text) RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
  SELECT EXISTS (
    SELECT 1 FROM pg_roles r
     WHERE r.rolname = account
       AND NOT (r.rolsuper OR r.rolcreaterole OR r.rolcreatedb OR r.rolreplication OR r.rolbypassrls)
       AND NOT EXISTS (SELECT 1 FROM pg_auth_members m WHERE m.roleid = r.oid)
       AND (SELECT count(*) FROM pg_auth_members m WHERE m.member = r.oid) <= 1
       AND NOT EXISTS (SELECT 1 FROM pg_auth_members m JOIN pg_roles g ON g.oid = m.roleid
                        WHERE m.member = r.oid
                          AND g.rolname NOT IN ('piecework_admin', 'piecework_foreman',
                                                'piecework_warehouse', 'piecework_reader')))
$$;

CREATE OR REPLACE FUNCTION accounts_dep.is_program_account(account text) RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
  SELECT EXISTS (SELECT 1 FROM accounts_dep.program_account a JOIN pg_roles r ON r.oid = a.role_oid
                  WHERE a.account = is_program_account.account AND r.rolname = is_program_account.account)
     AND accounts_dep.plain_program_login(account)
$$;

-- The accounts made before this table existed are the program's when they are plain logins of one
-- group.
INSERT INTO accounts_dep.program_account(account, role_oid)
SELECT r.rolname, r.oid FROM pg_roles r
 WHERE accounts_dep.plain_program_login(r.rolname)
   AND EXISTS (SELECT 1 FROM pg_auth_members m JOIN pg_roles g ON g.oid = m.roleid
                WHERE m.member = r.oid
                  AND g.rolname IN ('piecework_admin', 'piecework_foreman', 'piecework_warehouse', 'piecework_reader'))
ON CONFLICT DO NOTHING;

-- The group of an account ('' when none of the four), for the functions here.
CREATE OR REPLACE FUNCTION accounts_dep.group_of(account name) RETURNS text
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
  SELECT coalesce((SELECT g.rolname::text FROM pg_auth_members m
                     JOIN pg_roles g ON g.oid = m.roleid
                     JOIN pg_roles a ON a.oid = m.member
                    WHERE a.rolname = account
                      AND g.rolname IN ('piecework_admin', 'piecework_foreman', 'piecework_warehouse', 'piecework_reader')
                    ORDER BY array_position(ARRAY['piecework_admin', 'piecework_foreman', 'piecework_warehouse',
                                                  'piecework_reader'], g.rolname::text)
                    LIMIT 1), '')
$$;
REVOKE ALL ON FUNCTION accounts_dep.group_of(name) FROM PUBLIC;

-- A person learns their own group; the administrator (and the database's owner) anyone's.
CREATE OR REPLACE FUNCTION accounts_dep.account_group(account name) RETURNS text
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
  SELECT CASE WHEN account = session_user OR pg_has_role(session_user, 'piecework_admin', 'member')
                   OR NOT accounts_dep.program_writer()
              THEN accounts_dep.group_of(account) ELSE '' END
$$;

-- The caller must be the program's administrator; a new name must be free and allowed, an existing
-- one must be the program's account.
CREATE OR REPLACE FUNCTION accounts_dep.check_account_change(account text, new_account boolean) RETURNS void
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  IF NOT pg_has_role(session_user, 'piecework_admin', 'member') THEN
    RAISE EXCEPTION 'piecework: Учётными записями управляет только администратор программы' USING ERRCODE = 'PWA01';
  END IF;
  IF account IS NULL OR account !~ '^[a-z_][a-z0-9_.-]{0,62}$' THEN
    RAISE EXCEPTION 'piecework: Имя учётной записи: латинские строчные буквы, цифры, точка, дефис, подчёркивание (не более 63 знаков)'
      USING ERRCODE = 'PWA01';
  END IF;
  IF new_account THEN
    IF account LIKE 'pg\_%' THEN
      RAISE EXCEPTION 'piecework: Имена, начинающиеся с pg_, заняты сервером' USING ERRCODE = 'PWA01';
    END IF;
    IF EXISTS (SELECT 1 FROM pg_roles WHERE rolname = account) THEN
      RAISE EXCEPTION 'piecework: Учётная запись % уже есть', account USING ERRCODE = 'PWA01';
    END IF;
  ELSIF NOT accounts_dep.is_program_account(account) THEN
    RAISE EXCEPTION 'piecework: Учётная запись % не относится к программе', account USING ERRCODE = 'PWA01';
  END IF;
END $$;

-- A password arrives only as the verifier the server stores ("SCRAM-SHA-256$4096:salt$stored:server"),
-- made on the workstation: no statement, log line or message can hold the password itself.
CREATE OR REPLACE FUNCTION accounts_dep.check_account_password(password text) RETURNS void
LANGUAGE plpgsql IMMUTABLE AS $$
BEGIN
  IF password IS NULL
     OR password !~ '^SCRAM-SHA-256\$[0-9]+:[A-Za-z0-9+/=]+\$[A-Za-z0-9+/=]+:[A-Za-z0-9+/=]+$' THEN
    RAISE EXCEPTION 'piecework: Пароль принимается только как проверочное значение SCRAM-SHA-256, рассчитанное программой'
      USING ERRCODE = 'PWA01';
  END IF;
END $$;

CREATE OR REPLACE FUNCTION accounts_dep.accounts()
RETURNS TABLE (account text, full_name text, account_role text, enabled boolean, valid_until timestamptz)
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
  SELECT r.rolname::text, coalesce(shobj_description(r.oid, 'pg_authid'), ''),
         accounts_dep.group_of(r.rolname), r.rolcanlogin, r.rolvaliduntil
    FROM accounts_dep.program_account a JOIN pg_roles r ON r.oid = a.role_oid AND r.rolname = a.account
   WHERE accounts_dep.plain_program_login(r.rolname)
   ORDER BY 1
$$;

-- The server's own refusal of a role statement, in Russian and without the statement (which holds
-- the verifier) in the log's context.
CREATE OR REPLACE FUNCTION accounts_dep.run_role_statement(statement text, account text) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  EXECUTE statement;
EXCEPTION WHEN OTHERS THEN
  RAISE EXCEPTION 'piecework: Сервер отказал в изменении учётной записи % (код %)', account, SQLSTATE
    USING ERRCODE = 'PWA01';
END $$;

DROP FUNCTION IF EXISTS accounts_dep.add_account(text, text, text, text);
CREATE FUNCTION accounts_dep.add_account(account text, full_name text, grp text, password_verifier text)
RETURNS void LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  PERFORM accounts_dep.check_account_change(account, true);
  PERFORM accounts_dep.check_account_group(grp);
  PERFORM accounts_dep.check_account_password(password_verifier);
  PERFORM accounts_dep.run_role_statement(
    format('CREATE ROLE %I LOGIN PASSWORD %L IN ROLE %I', account, password_verifier, grp), account);
  EXECUTE format('COMMENT ON ROLE %I IS %L', account, coalesce(full_name, ''));
  -- A row left by a role dropped outside the program gives way.
  INSERT INTO accounts_dep.program_account(account, role_oid)
  SELECT r.rolname, r.oid FROM pg_roles r WHERE r.rolname = add_account.account
  ON CONFLICT ON CONSTRAINT program_account_pkey DO UPDATE
    SET role_oid = excluded.role_oid, added_at = now(), added_by = session_user;
END $$;

DROP FUNCTION IF EXISTS accounts_dep.set_account_password(text, text);
CREATE FUNCTION accounts_dep.set_account_password(account text, password_verifier text)
RETURNS void LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  PERFORM accounts_dep.check_account_change(account, false);
  PERFORM accounts_dep.check_account_password(password_verifier);
  PERFORM accounts_dep.run_role_statement(
    format('ALTER ROLE %I PASSWORD %L VALID UNTIL ''infinity''', account, password_verifier), account);
END $$;

-- An existing login the office gives to a person as the program's account, once: it must be a
-- plain login (no attribute beyond LOGIN, no members, no membership but the group given here).
CREATE OR REPLACE FUNCTION accounts_dep.adopt_account(account text, grp text)
RETURNS void LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  IF NOT pg_has_role(session_user, 'piecework_admin', 'member') THEN
    RAISE EXCEPTION 'piecework: Учётными записями управляет только администратор программы' USING ERRCODE = 'PWA01';
  END IF;
  PERFORM accounts_dep.check_account_group(grp);
  IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = account AND rolcanlogin) THEN
    RAISE EXCEPTION 'piecework: Учётной записи % для входа нет на сервере', account USING ERRCODE = 'PWA01';
  END IF;
  IF NOT accounts_dep.plain_program_login(account)
     OR EXISTS (SELECT 1 FROM pg_auth_members m JOIN pg_roles r ON r.oid = m.member
                  JOIN pg_roles g ON g.oid = m.roleid
                 WHERE r.rolname = account AND g.rolname <> grp) THEN
    RAISE EXCEPTION 'piecework: Учётная запись % не относится к программе: у неё есть другие роли, члены или права', account
      USING ERRCODE = 'PWA01';
  END IF;
  IF NOT pg_has_role(account, grp, 'member') THEN
    EXECUTE format('GRANT %I TO %I', grp, account);
  END IF;
  INSERT INTO accounts_dep.program_account(account, role_oid)
  SELECT r.rolname, r.oid FROM pg_roles r WHERE r.rolname = adopt_account.account
  ON CONFLICT ON CONSTRAINT program_account_pkey DO UPDATE SET role_oid = excluded.role_oid, added_at = now(), added_by = session_user;
END $$;

-- A disabled account cannot log in, and its open sessions end: a dismissed person does not go on
-- working until the program is closed. The owner signals them as a member of the account for the
-- moment (a role manager may grant that to itself).
CREATE OR REPLACE FUNCTION accounts_dep.set_account_enabled(account text, enabled boolean)
RETURNS void LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  owner_member boolean;
BEGIN
  PERFORM accounts_dep.check_account_change(account, false);
  IF NOT enabled AND account = session_user THEN
    RAISE EXCEPTION 'piecework: Свою учётную запись отключить нельзя' USING ERRCODE = 'PWA01';
  END IF;
  EXECUTE format('ALTER ROLE %I %s', account, CASE WHEN enabled THEN 'LOGIN' ELSE 'NOLOGIN' END);
  IF NOT enabled AND EXISTS (SELECT 1 FROM pg_stat_activity WHERE usename = account) THEN
    owner_member := pg_has_role(current_user, account, 'usage');
    IF NOT owner_member THEN
      EXECUTE format('GRANT %I TO %I', account, current_user);
    END IF;
    PERFORM pg_terminate_backend(pid) FROM pg_stat_activity WHERE usename = account;
    IF NOT owner_member THEN
      EXECUTE format('REVOKE %I FROM %I', account, current_user);
    END IF;
  END IF;
END $$;

REVOKE ALL ON FUNCTION accounts_dep.add_account(text, text, text, text),
  accounts_dep.set_account_password(text, text), accounts_dep.adopt_account(text, text),
  accounts_dep.run_role_statement(text, text), accounts_dep.plain_program_login(text),
  accounts_dep.is_program_account(text), accounts_dep.restricted_writer(), accounts_dep.program_writer(),
  accounts_dep.average_piece_rate(numeric, numeric, integer, integer, integer) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION accounts_dep.add_account(text, text, text, text),
  accounts_dep.set_account_password(text, text), accounts_dep.adopt_account(text, text)
  TO piecework_admin;

-- The change history names the account that wrote (session_user, which a client cannot set) with
-- its full name, and the role of its group; the role and workstation a client names stay as
-- information where the account is the program's shared one.
ALTER TABLE accounts_dep.change_history ADD COLUMN IF NOT EXISTS account_name varchar(254);

CREATE OR REPLACE FUNCTION accounts_dep.record_history(tbl text, rec numeric, act text, worker numeric,
                                                       rec_date date, b jsonb, a jsonb) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  grp text := accounts_dep.group_of(session_user);
BEGIN
  INSERT INTO accounts_dep.change_history(table_name, record_id, action, worker_id, record_date, login_role,
                                          login_text, workstation, db_user, account_name, before, after)
  VALUES (tbl, rec, act, worker, rec_date,
          CASE grp WHEN 'piecework_admin' THEN 'Администратор' WHEN 'piecework_foreman' THEN 'Мастер'
                   WHEN 'piecework_warehouse' THEN 'Склад' WHEN 'piecework_reader' THEN 'Отчеты'
                   ELSE nullif(current_setting('piecework.login_role', true), '') END,
          CASE WHEN grp <> '' THEN session_user::text
               ELSE nullif(current_setting('piecework.login_text', true), '') END,
          coalesce(nullif(current_setting('piecework.workstation', true), ''), host(inet_client_addr()), 'local'),
          session_user,
          nullif((SELECT shobj_description(r.oid, 'pg_authid') FROM pg_roles r WHERE r.rolname = session_user), ''),
          b, a);
END $$;
REVOKE ALL ON FUNCTION accounts_dep.record_history(text, numeric, text, numeric, date, jsonb, jsonb) FROM PUBLIC;

CREATE OR REPLACE FUNCTION accounts_dep.keep_history() RETURNS trigger LANGUAGE plpgsql
SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  b jsonb;
  a jsonb;
  act text := lower(TG_OP);
  r jsonb;
BEGIN
  IF TG_OP <> 'INSERT' THEN b := to_jsonb(OLD); END IF;
  IF TG_OP <> 'DELETE' THEN a := to_jsonb(NEW); END IF;
  IF TG_OP = 'UPDATE' THEN
    IF a = b THEN
      RETURN NULL; -- written again as it was: nothing changed
    END IF;
    IF TG_TABLE_NAME = 'smena' AND a - 'ok' = b - 'ok' THEN
      act := CASE WHEN a->>'ok' IN ('ok', 'да') THEN 'accept' ELSE 'unaccept' END;
    END IF;
  END IF;
  r := coalesce(a, b);
  PERFORM accounts_dep.record_history(
    TG_TABLE_NAME, (r->>'id')::numeric, act,
    CASE TG_TABLE_NAME WHEN 'smena' THEN r->>'w_id' ELSE r->>'id_p' END::numeric,
    CASE TG_TABLE_NAME WHEN 'smena' THEN r->>'data' ELSE r->>'d_date' END::date, b, a);
  RETURN NULL;
END $$;

-- Closing and opening a month are kept with the account and the time.
CREATE OR REPLACE FUNCTION accounts_dep.keep_month_history() RETURNS trigger LANGUAGE plpgsql
SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  r accounts_dep.closed_month := CASE WHEN TG_OP = 'DELETE' THEN OLD ELSE NEW END;
BEGIN
  PERFORM accounts_dep.record_history(
    'closed_month', NULL, CASE WHEN TG_OP = 'DELETE' THEN 'open' ELSE 'close' END, NULL,
    make_date(r.year, r.month, 1),
    CASE WHEN TG_OP = 'DELETE' THEN to_jsonb(OLD) END, CASE WHEN TG_OP = 'INSERT' THEN to_jsonb(NEW) END);
  RETURN NULL;
END $$;

DROP TRIGGER IF EXISTS closed_month_history ON accounts_dep.closed_month;
CREATE TRIGGER closed_month_history AFTER INSERT OR DELETE ON accounts_dep.closed_month
  FOR EACH ROW EXECUTE FUNCTION accounts_dep.keep_month_history();

CREATE OR REPLACE FUNCTION accounts_dep.history_values(tbl text, shown jsonb, other jsonb) RETURNS text
LANGUAGE sql IMMUTABLE AS $$
  SELECT string_agg(coalesce(l.label, f.key) || ': ' || coalesce(f.value #>> '{}', ''), '; '
                    ORDER BY coalesce(l.pos, 100), f.key)
    FROM jsonb_each(shown) f
    LEFT JOIN (VALUES ('smena', 'data', 1, 'Дата'), ('smena', 'smena', 2, 'Смена'),
                      ('smena', 'w_id', 3, 'Рабочий'), ('smena', 'i_id', 4, 'Изделие'),
                      ('smena', 'o_id', 5, 'Операция'), ('smena', 'kol_vo', 6, 'Кол-во'),
                      ('smena', 'brak', 7, 'Брак'), ('smena', 'cena', 8, 'Цена'),
                      ('smena', 'color', 9, 'Цвет'), ('smena', 'time', 10, 'Часы'),
                      ('smena', 'ok', 11, 'OK'), ('smena', 'vvod', 12, 'Заведен'),
                      ('smena', 'prize', 13, 'Премия'),
                      ('fatigue', 'd_date', 1, 'Дата'), ('fatigue', 'id_p', 2, 'Рабочий'),
                      ('fatigue', 'id_nom', 3, 'Номенклатура'), ('fatigue', 'id_o', 4, 'Работа'),
                      ('fatigue', 'cnt', 5, 'Часы'), ('fatigue', 'price', 6, 'Цена'),
                      ('fatigue', 'i_holiday', 7, 'Выходной'), ('fatigue', 'i_night', 8, 'Ночные'),
                      ('closed_month', 'month', 1, 'Месяц'), ('closed_month', 'year', 2, 'Год'),
                      ('closed_month', 'closed_at', 3, 'Закрыт'), ('closed_month', 'closed_by', 4, 'Кем'))
         AS l(tbl, key, pos, label) ON l.tbl = history_values.tbl AND l.key = f.key
   WHERE f.key <> 'id' AND (other IS NULL OR f.value IS DISTINCT FROM other -> f.key)
$$;
