-- What an account of the program could still write around the price checks, closed by the
-- database itself:
--   * the numbers a price is multiplied by: a record's pieces, defects and hours, a household
--     entry's hours, marks and month, within the bounds the program's editors keep;
--   * the timesheet's rows: one row per key, whose key is never moved;
--   * the change history: its trigger functions serve the program's own tables only, and no
--     function of the program is executable by PUBLIC;
--   * the locks the saves wait for: row locks only the writing groups can take;
--   * the build's stamp: raised by the administrator (or the owner's upgrade) only, never past now;
--   * the accounts: only plain logins owning nothing; the staff's full names kept in a table, not
--     in the server's role comments every login can read.
-- Refusals begin with "piecework: ", which the program takes off and shows as they stand.
SET client_min_messages = warning;

-- The bounds of a record and of a household entry, said once for the database; the program's
-- editors hold the same figures (a test compares them). Each is a constant the planner folds.
CREATE OR REPLACE FUNCTION accounts_dep.most_pieces() RETURNS numeric LANGUAGE sql IMMUTABLE AS $$ SELECT 1000000::numeric $$;
CREATE OR REPLACE FUNCTION accounts_dep.most_defects() RETURNS integer LANGUAGE sql IMMUTABLE AS $$ SELECT 32767 $$;
CREATE OR REPLACE FUNCTION accounts_dep.most_hours() RETURNS integer LANGUAGE sql IMMUTABLE AS $$ SELECT 24 $$;
CREATE OR REPLACE FUNCTION accounts_dep.most_pay() RETURNS numeric LANGUAGE sql IMMUTABLE AS $$ SELECT 1000000::numeric $$;

-- A record's numbers within the bounds: whole pieces, defects not above them, hours of one day, a
-- finite price that is not negative and a pay within the bound. NaN and infinity fail every test.
CREATE OR REPLACE FUNCTION accounts_dep.record_in_bounds(pieces numeric, defects integer, hours integer,
                                                        price double precision) RETURNS boolean
LANGUAGE sql IMMUTABLE AS $$
  SELECT coalesce(pieces BETWEEN 0 AND accounts_dep.most_pieces() AND pieces = trunc(pieces)
                  AND coalesce(defects, 0) BETWEEN 0 AND least(accounts_dep.most_defects(), pieces)
                  AND coalesce(hours, 0) BETWEEN 0 AND accounts_dep.most_hours()
                  AND price >= 0 AND price < 'Infinity'::double precision
                  AND (pieces - coalesce(defects, 0)) * round(price::numeric, 4) <= accounts_dep.most_pay(), false)
$$;

-- An account of the program's groups (not the owner, not a superuser): whose writes are bounded.
-- The owner's repairs and the company's other programs stay as they were.
CREATE OR REPLACE FUNCTION accounts_dep.smena_bounded() RETURNS trigger LANGUAGE plpgsql
SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  IF NOT accounts_dep.program_writer() THEN
    RETURN NEW;
  END IF;
  -- The warehouse's acceptance of a record written before these bounds touches none of them.
  IF TG_OP = 'UPDATE' AND (NEW.kol_vo, NEW.brak, NEW.time, NEW.cena, NEW.smena)
                          IS NOT DISTINCT FROM (OLD.kol_vo, OLD.brak, OLD.time, OLD.cena, OLD.smena) THEN
    RETURN NEW;
  END IF;
  IF NOT accounts_dep.record_in_bounds(NEW.kol_vo, NEW.brak, NEW.time, NEW.cena) THEN
    RAISE EXCEPTION 'piecework: Количество, брак, часы или цена записи вне допустимых пределов: штук от 0 до %, брак не больше количества, часов от 0 до %, цена не отрицательная, сумма записи не больше %',
      accounts_dep.most_pieces(), accounts_dep.most_hours(), accounts_dep.most_pay() USING ERRCODE = 'PWB01';
  END IF;
  IF NEW.smena IS NULL OR NEW.smena NOT BETWEEN 1 AND 4 THEN
    RAISE EXCEPTION 'piecework: Смена записи должна быть от 1 до 4' USING ERRCODE = 'PWB01';
  END IF;
  IF NEW.data IS NULL OR NEW.w_id IS NULL THEN
    RAISE EXCEPTION 'piecework: У записи должны быть дата и работник' USING ERRCODE = 'PWB01';
  END IF;
  RETURN NEW;
END $$;
DROP TRIGGER IF EXISTS smena_bounded ON accounts_dep.smena;
CREATE TRIGGER smena_bounded BEFORE INSERT OR UPDATE ON accounts_dep.smena
  FOR EACH ROW EXECUTE FUNCTION accounts_dep.smena_bounded();

-- A household entry: hours of one day, the day-off and night marks 0 or 1, a finite price that is
-- not negative, a date whose month and year the entry names. On a change only what changed is
-- looked at, so that "Расчитать ср.сд." reprices an entry written before these bounds.
CREATE OR REPLACE FUNCTION accounts_dep.fatigue_bounded() RETURNS trigger LANGUAGE plpgsql
SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  fresh boolean := TG_OP = 'INSERT';
BEGIN
  IF NOT accounts_dep.program_writer() THEN
    RETURN NEW;
  END IF;
  IF (fresh OR NEW.cnt IS DISTINCT FROM OLD.cnt) AND NOT coalesce(NEW.cnt BETWEEN 0 AND accounts_dep.most_hours(), false) THEN
    RAISE EXCEPTION 'piecework: Часы хоз. работы: целое число от 0 до %', accounts_dep.most_hours() USING ERRCODE = 'PWB01';
  END IF;
  IF (fresh OR (NEW.i_holiday, NEW.i_night) IS DISTINCT FROM (OLD.i_holiday, OLD.i_night))
     AND NOT coalesce(NEW.i_holiday IN (0, 1) AND NEW.i_night IN (0, 1), false) THEN
    RAISE EXCEPTION 'piecework: Отметки выходного и ночных часов хоз. работы: 0 или 1' USING ERRCODE = 'PWB01';
  END IF;
  IF (fresh OR NEW.price IS DISTINCT FROM OLD.price)
     AND NEW.price IS NOT NULL AND NOT (NEW.price >= 0 AND NEW.price < 'Infinity'::numeric) THEN
    RAISE EXCEPTION 'piecework: Цена хоз. работы должна быть числом не меньше 0' USING ERRCODE = 'PWB01';
  END IF;
  IF (fresh OR (NEW.d_date, NEW.i_mnth, NEW.i_year) IS DISTINCT FROM (OLD.d_date, OLD.i_mnth, OLD.i_year))
     AND NOT coalesce(NEW.i_mnth = extract(month FROM NEW.d_date) AND NEW.i_year = extract(year FROM NEW.d_date), false) THEN
    RAISE EXCEPTION 'piecework: Месяц и год хоз. работы должны быть месяцем и годом её даты' USING ERRCODE = 'PWB01';
  END IF;
  RETURN NEW;
END $$;
DROP TRIGGER IF EXISTS fatigue_bounded ON accounts_dep.fatigue;
CREATE TRIGGER fatigue_bounded BEFORE INSERT OR UPDATE ON accounts_dep.fatigue
  FOR EACH ROW EXECUTE FUNCTION accounts_dep.fatigue_bounded();

-- A worker's day over every shift and household work holds no more hours than a day has. Checked
-- after the statement's rows are all in (a job card writes many at once); a change that adds no
-- hours to a day already past the bound (written before it) passes.
CREATE OR REPLACE FUNCTION accounts_dep.worker_day_hours(worker numeric, day date) RETURNS numeric
LANGUAGE sql STABLE SET search_path = pg_catalog, pg_temp AS $$
  SELECT coalesce((SELECT sum(s.time) FROM accounts_dep.smena s WHERE s.w_id = worker AND s.data = day), 0)
       + coalesce((SELECT sum(f.cnt) FROM accounts_dep.fatigue f WHERE f.id_p = worker AND f.d_date = day), 0)
$$;

CREATE OR REPLACE FUNCTION accounts_dep.day_within_bound() RETURNS trigger LANGUAGE plpgsql
SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  n jsonb := to_jsonb(NEW);
  o jsonb;
  worker_col text := CASE TG_TABLE_NAME WHEN 'smena' THEN 'w_id' ELSE 'id_p' END;
  date_col text := CASE TG_TABLE_NAME WHEN 'smena' THEN 'data' ELSE 'd_date' END;
  hours_col text := CASE TG_TABLE_NAME WHEN 'smena' THEN 'time' ELSE 'cnt' END;
  hours numeric := coalesce((n ->> hours_col)::numeric, 0);
  total numeric;
BEGIN
  IF NOT accounts_dep.program_writer() OR hours <= 0 OR n ->> worker_col IS NULL OR n ->> date_col IS NULL THEN
    RETURN NULL;
  END IF;
  IF TG_OP = 'UPDATE' THEN
    o := to_jsonb(OLD);
    IF (o ->> worker_col, o ->> date_col) IS NOT DISTINCT FROM (n ->> worker_col, n ->> date_col)
       AND coalesce((o ->> hours_col)::numeric, 0) >= hours THEN
      RETURN NULL;
    END IF;
  END IF;
  total := accounts_dep.worker_day_hours((n ->> worker_col)::numeric, (n ->> date_col)::date);
  IF total > accounts_dep.most_hours() THEN
    RAISE EXCEPTION 'piecework: У работника за % будет % ч во всех сменах и хоз. работах, а в сутках % часа',
      to_char((n ->> date_col)::date, 'DD.MM.YYYY'), total, accounts_dep.most_hours() USING ERRCODE = 'PWB01';
  END IF;
  RETURN NULL;
END $$;
DROP TRIGGER IF EXISTS smena_day_within_bound ON accounts_dep.smena;
CREATE TRIGGER smena_day_within_bound AFTER INSERT OR UPDATE ON accounts_dep.smena
  FOR EACH ROW EXECUTE FUNCTION accounts_dep.day_within_bound();
DROP TRIGGER IF EXISTS fatigue_day_within_bound ON accounts_dep.fatigue;
CREATE TRIGGER fatigue_day_within_bound AFTER INSERT OR UPDATE ON accounts_dep.fatigue
  FOR EACH ROW EXECUTE FUNCTION accounts_dep.day_within_bound();

-- The average piece rate counts only records within the bounds, and a day off doubles it (any
-- mark other than 0 is a day off, never a multiplier).
CREATE OR REPLACE FUNCTION accounts_dep.average_piece_rate(worker numeric, nom numeric, m integer,
                                                          y integer, holiday integer) RETURNS numeric
LANGUAGE sql STABLE SET search_path = pg_catalog, pg_temp AS $$
  SELECT coalesce((
    SELECT CASE WHEN coalesce(sum(s.time), 0)::numeric(10,2) = 0 THEN 0
                ELSE coalesce(sum((s.kol_vo - s.brak) * (s.cena + s.cena * CASE WHEN coalesce(average_piece_rate.holiday, 0) <> 0 THEN 1 ELSE 0 END))
                              / sum(time), 0)::numeric(10,2) END
      FROM cmn_classifier.item i, accounts_dep.smena s, accounts_dep.izdel gas, accounts_dep.person p
     WHERE i.id_level = 2 AND s.i_id = gas.id AND gas.id_class_item = i.id
       AND s.data < make_date(average_piece_rate.y, average_piece_rate.m, 1) + interval '1 month'
       AND s.data >= make_date(average_piece_rate.y, average_piece_rate.m, 1)
       AND p.id = s.w_id AND p.id = average_piece_rate.worker AND i.id = average_piece_rate.nom
       AND accounts_dep.record_in_bounds(s.kol_vo, s.brak, s.time, s.cena)
     GROUP BY i.s_caption, i.id, p.id), 0)
$$;

-- The average piece rate of an entry is its date's month's (the month the statement pays it in).
CREATE OR REPLACE FUNCTION accounts_dep.fatigue_priced() RETURNS trigger LANGUAGE plpgsql
SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  factor double precision := 1;
BEGIN
  IF NOT accounts_dep.restricted_writer() THEN
    RETURN NEW;
  END IF;
  IF TG_OP = 'UPDATE'
     AND (NEW.price, NEW.id_o, NEW.id_p, NEW.id_nom, NEW.i_holiday, NEW.i_night, NEW.i_mnth, NEW.i_year, NEW.d_date)
         IS NOT DISTINCT FROM
         (OLD.price, OLD.id_o, OLD.id_p, OLD.id_nom, OLD.i_holiday, OLD.i_night, OLD.i_mnth, OLD.i_year, OLD.d_date) THEN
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
  IF NEW.id_o = 7778 AND NEW.price IS NOT NULL AND NEW.d_date IS NOT NULL
     AND NEW.price = accounts_dep.average_piece_rate(
           NEW.id_p, NEW.id_nom, extract(month FROM NEW.d_date)::int, extract(year FROM NEW.d_date)::int,
           NEW.i_holiday) THEN
    RETURN NEW;
  END IF;
  RAISE EXCEPTION 'piecework: Цена хоз. работы должна быть ценой нормы её вида (или среднесдельной ценой работника)'
    USING ERRCODE = 'PWP01';
END $$;

-- The timesheet's rows: one per key. The key is the program's own (worker, month, year, shift,
-- work type, night flag); the index is made only where the table holds no duplicate keys, else the
-- upgrade says so and a later upgrade tries again (a month rebuild leaves one row per key).
CREATE OR REPLACE FUNCTION accounts_dep.make_timesheet_key_unique() RETURNS text
LANGUAGE plpgsql SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  dup record;
BEGIN
  IF to_regclass('accounts_dep.h_tabel_program_key') IS NOT NULL THEN
    RETURN '';
  END IF;
  SELECT count(*) AS keys, string_agg(DISTINCT lpad(month::text, 2, '0') || '.' || year, ', ') AS months INTO dup
    FROM (SELECT w_id, month, year FROM accounts_dep.h_tabel
           GROUP BY w_id, month, year, coalesce(smena, 0), coalesce(i_type, 0), coalesce(i_night, 0)
          HAVING count(*) > 1) d;
  IF dup.keys > 0 THEN
    RETURN format('В табеле (h_tabel) строки повторяются: ключей %s, месяцы %s. Пересоберите эти месяцы '
                  '("Табель сделка", "Хоз. работы") и повторите обновление: тогда строка табеля станет единственной для своего ключа.',
                  dup.keys, dup.months);
  END IF;
  CREATE UNIQUE INDEX h_tabel_program_key ON accounts_dep.h_tabel
    (w_id, year, month, (coalesce(smena, 0)), (coalesce(i_type, 0)), (coalesce(i_night, 0)));
  RETURN '';
END $$;
REVOKE ALL ON FUNCTION accounts_dep.make_timesheet_key_unique() FROM PUBLIC;
SELECT accounts_dep.make_timesheet_key_unique();

-- A row's key is never changed by hand: a day cell moved to another worker, month or kind would
-- carry its hours with no record behind them.
REVOKE UPDATE (w_id, month, year, smena, i_type, i_night) ON accounts_dep.h_tabel
  FROM piecework_reader, piecework_foreman, piecework_warehouse, piecework_admin;
CREATE OR REPLACE FUNCTION accounts_dep.h_tabel_key_kept() RETURNS trigger LANGUAGE plpgsql
SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  IF (NEW.w_id, NEW.month, NEW.year, NEW.smena, NEW.i_type, NEW.i_night)
     IS DISTINCT FROM (OLD.w_id, OLD.month, OLD.year, OLD.smena, OLD.i_type, OLD.i_night)
     AND NOT accounts_dep.is_owner()
     AND NOT coalesce((SELECT rolsuper FROM pg_roles WHERE rolname = session_user), false) THEN
    RAISE EXCEPTION 'piecework: Ключ строки табеля (работник, месяц, год, смена, вид работ, ночные) не меняется'
      USING ERRCODE = 'PWB01';
  END IF;
  RETURN NEW;
END $$;
DROP TRIGGER IF EXISTS h_tabel_key_kept ON accounts_dep.h_tabel;
CREATE TRIGGER h_tabel_key_kept BEFORE UPDATE ON accounts_dep.h_tabel
  FOR EACH ROW EXECUTE FUNCTION accounts_dep.h_tabel_key_kept();

-- The history's trigger functions write for the program's own tables only: a trigger on a table of
-- one's own (a temporary "smena") cannot put rows into the history.
CREATE OR REPLACE FUNCTION accounts_dep.keep_history() RETURNS trigger LANGUAGE plpgsql
SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  b jsonb;
  a jsonb;
  act text := lower(TG_OP);
  r jsonb;
BEGIN
  IF TG_RELID NOT IN ('accounts_dep.smena'::regclass, 'accounts_dep.fatigue'::regclass) THEN
    RAISE EXCEPTION 'piecework: История изменений ведётся только для записей и хоз. работ программы'
      USING ERRCODE = 'PWH01';
  END IF;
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

CREATE OR REPLACE FUNCTION accounts_dep.keep_month_history() RETURNS trigger LANGUAGE plpgsql
SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  r accounts_dep.closed_month;
BEGIN
  IF TG_RELID <> 'accounts_dep.closed_month'::regclass THEN
    RAISE EXCEPTION 'piecework: История закрытия месяцев ведётся только для таблицы программы'
      USING ERRCODE = 'PWH01';
  END IF;
  r := CASE WHEN TG_OP = 'DELETE' THEN OLD ELSE NEW END;
  PERFORM accounts_dep.record_history(
    'closed_month', NULL, CASE WHEN TG_OP = 'DELETE' THEN 'open' ELSE 'close' END, NULL,
    make_date(r.year, r.month, 1),
    CASE WHEN TG_OP = 'DELETE' THEN to_jsonb(OLD) END, CASE WHEN TG_OP = 'INSERT' THEN to_jsonb(NEW) END);
  RETURN NULL;
END $$;

-- Who closed a month is the session's account, as the server knows it; what the workstation says
-- (its role and name) stays beside it as information.
CREATE OR REPLACE FUNCTION accounts_dep.closed_month_stamped() RETURNS trigger LANGUAGE plpgsql
SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  NEW.closed_at := now();
  NEW.closed_by := left(session_user::text || coalesce(' (' || nullif(btrim(NEW.closed_by), '') || ')', ''), 254);
  RETURN NEW;
END $$;
DROP TRIGGER IF EXISTS closed_month_stamped ON accounts_dep.closed_month;
CREATE TRIGGER closed_month_stamped BEFORE INSERT ON accounts_dep.closed_month
  FOR EACH ROW EXECUTE FUNCTION accounts_dep.closed_month_stamped();

-- The month-end guards' triggers call their check with the owner's rights, so that the check
-- itself needs no grant to anyone.
ALTER FUNCTION accounts_dep.smena_month_open() SECURITY DEFINER SET search_path = pg_catalog, pg_temp;
ALTER FUNCTION accounts_dep.fatigue_month_open() SECURITY DEFINER SET search_path = pg_catalog, pg_temp;

-- The month lock of the saves: a row of this table, locked shared by a save of the month and
-- exclusively by its rebuild or closing, through these functions alone. Unlike an advisory lock,
-- no other session can take it (the table is granted to nobody).
CREATE TABLE IF NOT EXISTS accounts_dep.month_lock (
  year  integer NOT NULL,
  month integer NOT NULL CHECK (month BETWEEN 1 AND 12),
  PRIMARY KEY (year, month)
);
REVOKE ALL ON accounts_dep.month_lock FROM PUBLIC;
INSERT INTO accounts_dep.month_lock(year, month)
SELECT y, m FROM generate_series(2000, 2100) y, generate_series(1, 12) m ON CONFLICT DO NOTHING;

-- months as year * 100 + month.
CREATE OR REPLACE FUNCTION accounts_dep.lock_months_shared(months integer[]) RETURNS integer
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  taken integer;
BEGIN
  INSERT INTO accounts_dep.month_lock(year, month)
  SELECT DISTINCT m / 100, m % 100 FROM unnest(months) m WHERE m % 100 BETWEEN 1 AND 12
  ON CONFLICT DO NOTHING;
  SELECT count(*) INTO taken FROM (
    SELECT 1 FROM accounts_dep.month_lock l
     WHERE (l.year, l.month) IN (SELECT m / 100, m % 100 FROM unnest(months) m)
     ORDER BY l.year, l.month FOR SHARE OF l) x;
  RETURN taken;
END $$;

CREATE OR REPLACE FUNCTION accounts_dep.lock_month_exclusive(y integer, m integer) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  IF NOT (pg_has_role(session_user, 'piecework_admin', 'member') OR accounts_dep.is_owner()) THEN
    RAISE EXCEPTION 'piecework: Месяц пересобирает и закрывает только администратор программы' USING ERRCODE = 'PWA01';
  END IF;
  INSERT INTO accounts_dep.month_lock(year, month) VALUES (y, m) ON CONFLICT DO NOTHING;
  PERFORM 1 FROM accounts_dep.month_lock l WHERE l.year = y AND l.month = m FOR UPDATE;
END $$;

-- Household entries are deleted through this function (a table-wide delete right would let its
-- holder lock the whole table against every reader). version: the row's xmin as the list read it
-- (null: any). Returns the rows deleted.
CREATE OR REPLACE FUNCTION accounts_dep.delete_household_entry(entry numeric, version text) RETURNS integer
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  gone integer;
BEGIN
  IF NOT accounts_dep.program_writer() AND NOT accounts_dep.is_owner() THEN
    RAISE EXCEPTION 'piecework: Хоз. работы удаляют только учётные записи программы' USING ERRCODE = 'PWA01';
  END IF;
  DELETE FROM accounts_dep.fatigue f WHERE f.id = entry AND (version IS NULL OR f.xmin::text = version);
  GET DIAGNOSTICS gone = ROW_COUNT;
  RETURN gone;
END $$;
REVOKE DELETE ON accounts_dep.fatigue FROM piecework_reader, piecework_foreman, piecework_warehouse, piecework_admin;

-- The build's stamp: raised by the administrator's copy of a newer build (or the owner's upgrade)
-- only, and never past the current time of the server: a build's stamp is the local time where it
-- was made, and no clock on earth runs more than 14 hours ahead of UTC.
REVOKE INSERT, UPDATE ON accounts_dep.ver FROM piecework_admin;
CREATE OR REPLACE FUNCTION accounts_dep.raise_build_stamp(d integer, t integer) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  stamp timestamp;
BEGIN
  IF NOT (pg_has_role(session_user, 'piecework_admin', 'member') OR accounts_dep.is_owner()) THEN
    RAISE EXCEPTION 'piecework: Отметку сборки поднимает только администратор программы' USING ERRCODE = 'PWV01';
  END IF;
  BEGIN
    stamp := make_date(d / 10000, d / 100 % 100, d % 100) + make_interval(secs => t);
  EXCEPTION WHEN OTHERS THEN
    stamp := NULL;
  END;
  IF stamp IS NULL OR t < 0 OR t >= 86400 OR stamp > (now() AT TIME ZONE 'UTC') + interval '14 hours' THEN
    RAISE EXCEPTION 'piecework: Отметка сборки % неверна: она позже текущего времени сервера', d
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

-- Accounts: a login that owns anything or holds a grant of its own (in any database of the
-- server) is no plain login of the program: the administrator could otherwise take it over with
-- what it owns. Temporary tables of this database's open sessions do not count.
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
                                                'piecework_warehouse', 'piecework_reader'))
       AND NOT EXISTS (SELECT 1 FROM pg_shdepend d
                        WHERE d.refclassid = 'pg_authid'::regclass AND d.refobjid = r.oid
                          AND NOT (d.classid = 'pg_class'::regclass
                                   AND d.dbid = (SELECT oid FROM pg_database WHERE datname = current_database())
                                   AND EXISTS (SELECT 1 FROM pg_class c WHERE c.oid = d.objid AND c.relpersistence = 't'))))
$$;

CREATE OR REPLACE FUNCTION accounts_dep.set_account_enabled(account text, enabled boolean)
RETURNS void LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  owner_member boolean;
BEGIN
  PERFORM accounts_dep.check_account_change(account, false);
  IF enabled IS NULL THEN
    RAISE EXCEPTION 'piecework: Укажите, включена ли учётная запись' USING ERRCODE = 'PWA01';
  END IF;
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

-- The staff's full names: kept here, readable through the administrator's functions only, and no
-- longer in the role comments, which every login of the server reads.
ALTER TABLE accounts_dep.program_account ADD COLUMN IF NOT EXISTS full_name text NOT NULL DEFAULT '';
UPDATE accounts_dep.program_account a SET full_name = coalesce(shobj_description(a.role_oid, 'pg_authid'), '')
 WHERE a.full_name = '';
DO $$
DECLARE
  r record;
BEGIN
  FOR r IN SELECT p.account FROM accounts_dep.program_account p JOIN pg_roles x ON x.oid = p.role_oid
            WHERE shobj_description(p.role_oid, 'pg_authid') IS NOT NULL LOOP
    BEGIN
      EXECUTE format('COMMENT ON ROLE %I IS NULL', r.account);
    EXCEPTION WHEN insufficient_privilege THEN
      RAISE WARNING 'piecework: комментарий роли % не снят: нет права CREATEROLE', r.account;
    END;
  END LOOP;
END $$;

CREATE OR REPLACE FUNCTION accounts_dep.accounts()
RETURNS TABLE (account text, full_name text, account_role text, enabled boolean, valid_until timestamptz)
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
  SELECT r.rolname::text, a.full_name, accounts_dep.group_of(r.rolname), r.rolcanlogin, r.rolvaliduntil
    FROM accounts_dep.program_account a JOIN pg_roles r ON r.oid = a.role_oid AND r.rolname = a.account
   WHERE accounts_dep.plain_program_login(r.rolname)
   ORDER BY 1
$$;

CREATE OR REPLACE FUNCTION accounts_dep.add_account(account text, full_name text, grp text, password_verifier text)
RETURNS void LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  PERFORM accounts_dep.check_account_change(account, true);
  PERFORM accounts_dep.check_account_group(grp);
  PERFORM accounts_dep.check_account_password(password_verifier);
  PERFORM accounts_dep.run_role_statement(
    format('CREATE ROLE %I LOGIN PASSWORD %L IN ROLE %I', account, password_verifier, grp), account);
  -- A row left by a role dropped outside the program gives way.
  INSERT INTO accounts_dep.program_account(account, role_oid, full_name)
  SELECT r.rolname, r.oid, coalesce(add_account.full_name, '') FROM pg_roles r WHERE r.rolname = add_account.account
  ON CONFLICT ON CONSTRAINT program_account_pkey DO UPDATE
    SET role_oid = excluded.role_oid, full_name = excluded.full_name, added_at = now(), added_by = session_user;
END $$;

CREATE OR REPLACE FUNCTION accounts_dep.set_account_full_name(account text, full_name text)
RETURNS void LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  PERFORM accounts_dep.check_account_change(account, false);
  UPDATE accounts_dep.program_account p SET full_name = coalesce(set_account_full_name.full_name, '')
   WHERE p.account = set_account_full_name.account;
END $$;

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
          nullif((SELECT p.full_name FROM accounts_dep.program_account p JOIN pg_roles r ON r.oid = p.role_oid
                   WHERE p.account = session_user AND r.rolname = session_user), ''),
          b, a);
END $$;

-- No function of the program is executable by PUBLIC: each is granted to the groups that call it.
-- Trigger functions need no grant (a trigger runs its function whoever writes); the functions the
-- others call run with the owner's rights. code_as_id stays open: the company's other programs
-- evaluate it in the index of their persons' table.
REVOKE ALL ON FUNCTION
  accounts_dep.most_pieces(), accounts_dep.most_defects(), accounts_dep.most_hours(), accounts_dep.most_pay(),
  accounts_dep.record_in_bounds(numeric, integer, integer, double precision),
  accounts_dep.smena_bounded(), accounts_dep.fatigue_bounded(), accounts_dep.worker_day_hours(numeric, date),
  accounts_dep.day_within_bound(), accounts_dep.average_piece_rate(numeric, numeric, integer, integer, integer),
  accounts_dep.fatigue_priced(), accounts_dep.smena_priced(), accounts_dep.h_tabel_day_hours(),
  accounts_dep.h_tabel_key_kept(), accounts_dep.keep_history(), accounts_dep.keep_month_history(),
  accounts_dep.closed_month_stamped(), accounts_dep.smena_month_open(), accounts_dep.fatigue_month_open(),
  accounts_dep.h_tabel_month_open(), accounts_dep.refuse_closed_month(integer, integer),
  accounts_dep.lock_months_shared(integer[]), accounts_dep.lock_month_exclusive(integer, integer),
  accounts_dep.delete_household_entry(numeric, text), accounts_dep.raise_build_stamp(integer, integer),
  accounts_dep.plain_program_login(text), accounts_dep.set_account_enabled(text, boolean),
  accounts_dep.accounts(), accounts_dep.add_account(text, text, text, text),
  accounts_dep.set_account_full_name(text, text), accounts_dep.record_history(text, numeric, text, numeric, date, jsonb, jsonb),
  accounts_dep.history_values(text, jsonb, jsonb), accounts_dep.check_account_group(text),
  accounts_dep.check_account_password(text), accounts_dep.check_account_change(text, boolean),
  accounts_dep.is_owner(), accounts_dep.restricted_writer(), accounts_dep.program_writer(),
  accounts_dep.is_program_account(text), accounts_dep.group_of(name), accounts_dep.run_role_statement(text, text),
  accounts_dep.set_account_password(text, text), accounts_dep.set_account_group(text, text),
  accounts_dep.adopt_account(text, text), accounts_dep.account_group(name)
  FROM PUBLIC;
REVOKE EXECUTE ON FUNCTION accounts_dep.raise_build_stamp(integer, integer)
  FROM piecework_reader, piecework_foreman, piecework_warehouse;
GRANT EXECUTE ON FUNCTION accounts_dep.account_group(name), accounts_dep.lock_months_shared(integer[]),
  accounts_dep.most_pieces(), accounts_dep.most_defects(), accounts_dep.most_hours(), accounts_dep.most_pay(),
  accounts_dep.record_in_bounds(numeric, integer, integer, double precision),
  accounts_dep.delete_household_entry(numeric, text),
  accounts_dep.average_piece_rate(numeric, numeric, integer, integer, integer)
  TO piecework_reader, piecework_foreman, piecework_warehouse, piecework_admin;
GRANT EXECUTE ON FUNCTION accounts_dep.lock_month_exclusive(integer, integer), accounts_dep.history_values(text, jsonb, jsonb),
  accounts_dep.raise_build_stamp(integer, integer), accounts_dep.accounts(),
  accounts_dep.add_account(text, text, text, text), accounts_dep.set_account_password(text, text),
  accounts_dep.set_account_group(text, text), accounts_dep.set_account_enabled(text, boolean),
  accounts_dep.set_account_full_name(text, text), accounts_dep.adopt_account(text, text),
  accounts_dep.check_account_change(text, boolean)
  TO piecework_admin;
