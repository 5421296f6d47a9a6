-- Piece rates that take effect on a date, and back pay into the first open month.
--   * A norm row's price has versions (norm_price), each valid from its date until the next one.
--     The existing prices become versions valid from the beginning; norm.price keeps the price
--     valid today for the company's other programs, and a price written into it directly changes
--     the version in force today, as a price meant before prices had dates.
--   * An operation row's list price on a date (the lowest price of its norm rows valid that day)
--     is kept in list_price_span, one row per span of dates with one list price, which the record
--     price check, the price list, the job card and the pay lines read.
--   * set_norm_price enters a version: records of open months from its date are repriced (each
--     change kept in the history); for records of closed months the difference is written as
--     back-pay lines (back_pay) into the first open month after theirs, a negative one held for
--     the administrator's decision (decide_back_pay). The pay lines give them as their own kind.
SET client_min_messages = warning;

CREATE TABLE IF NOT EXISTS accounts_dep.norm_price (
  norm_id    integer NOT NULL REFERENCES accounts_dep.norm(id) ON DELETE CASCADE,
  valid_from date NOT NULL,
  price      double precision NOT NULL,
  entered_by varchar(254) NOT NULL DEFAULT session_user,
  entered_at timestamp NOT NULL DEFAULT now(),
  PRIMARY KEY (norm_id, valid_from)
);

-- One row per operation row and span of dates [valid_from, valid_to) with one list price (null
-- while none of its norm rows has a price yet); norms: how many norm rows it has.
CREATE TABLE IF NOT EXISTS accounts_dep.list_price_span (
  o_id       integer NOT NULL,
  valid_from date NOT NULL,
  valid_to   date NOT NULL,
  price      double precision,
  norms      bigint NOT NULL,
  PRIMARY KEY (o_id, valid_from)
);

-- The spans of the operation rows given, from their norm rows' versions: a span starts where any
-- version of the row's norms starts.
CREATE OR REPLACE FUNCTION accounts_dep.rebuild_list_price_spans(operations integer[]) RETURNS void
LANGUAGE sql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
  DELETE FROM accounts_dep.list_price_span WHERE o_id = ANY(operations);
  INSERT INTO accounts_dep.list_price_span(o_id, valid_from, valid_to, price, norms)
  WITH v AS (
    SELECT n.o_id, p.valid_from, p.price,
           lead(p.valid_from, 1, 'infinity') OVER (PARTITION BY p.norm_id ORDER BY p.valid_from) AS valid_to
      FROM accounts_dep.norm n JOIN accounts_dep.norm_price p ON p.norm_id = n.id
     WHERE n.o_id = ANY(operations)),
  starts AS (
    SELECT o_id, valid_from FROM v
    UNION
    SELECT n.o_id, '-infinity'::date FROM accounts_dep.norm n WHERE n.o_id = ANY(operations)),
  spans AS (
    SELECT o_id, valid_from, lead(valid_from, 1, 'infinity') OVER (PARTITION BY o_id ORDER BY valid_from) AS valid_to
      FROM starts)
  SELECT sp.o_id, sp.valid_from, sp.valid_to, min(v.price), min(c.norms)
    FROM spans sp
    JOIN (SELECT n.o_id, count(*) AS norms FROM accounts_dep.norm n WHERE n.o_id = ANY(operations) GROUP BY n.o_id) c
      ON c.o_id = sp.o_id
    LEFT JOIN v ON v.o_id = sp.o_id AND v.valid_from <= sp.valid_from AND sp.valid_from < v.valid_to
   GROUP BY sp.o_id, sp.valid_from, sp.valid_to
$$;

INSERT INTO accounts_dep.norm_price(norm_id, valid_from, price, entered_by, entered_at)
SELECT n.id, '-infinity', n.price, session_user, now() FROM accounts_dep.norm n WHERE n.price IS NOT NULL
ON CONFLICT DO NOTHING;
DO $$ BEGIN
  PERFORM accounts_dep.rebuild_list_price_spans(array_agg(DISTINCT o_id)) FROM accounts_dep.norm WHERE o_id IS NOT NULL;
END $$;

-- An operation row's list price on a day.
CREATE OR REPLACE FUNCTION accounts_dep.list_price_at(operation integer, day date) RETURNS double precision
LANGUAGE sql STABLE PARALLEL SAFE AS $$
  SELECT l.price FROM accounts_dep.list_price_span l
   WHERE l.o_id = operation AND l.valid_from <= day AND day < l.valid_to
$$;

-- The list price valid today, as before the prices had dates (the company's other programs read it).
CREATE OR REPLACE VIEW accounts_dep.operation_list_price AS
  SELECT l.o_id, l.price, l.norms FROM accounts_dep.list_price_span l
   WHERE l.valid_from <= current_date AND current_date < l.valid_to;

-- The norm rows keep their versions: a new row's price is valid from the beginning (as is the
-- first price given to a row without one). The spans
-- follow every change of a row's operation or versions. Statement triggers: a price list loaded
-- in one statement is one rebuild, not one per row.
CREATE OR REPLACE FUNCTION accounts_dep.norm_versions_kept() RETURNS trigger LANGUAGE plpgsql
SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  IF TG_RELID <> 'accounts_dep.norm'::regclass THEN
    RAISE EXCEPTION 'piecework: Версии цен ведутся только для норм программы' USING ERRCODE = 'PWH01';
  END IF;
  IF TG_OP = 'INSERT' THEN
    INSERT INTO accounts_dep.norm_price(norm_id, valid_from, price)
    SELECT n.id, '-infinity', n.price FROM changed n WHERE n.price IS NOT NULL;
    PERFORM accounts_dep.rebuild_list_price_spans(array_agg(DISTINCT n.o_id)) FROM changed n WHERE n.o_id IS NOT NULL;
  ELSIF TG_OP = 'UPDATE' THEN
    -- A price written into the row itself (by another program, or by hand) is the price as such,
    -- as it was before prices had dates: the version in force today takes it (or, for a row with
    -- none yet, one from the beginning). set_norm_price writes the row's price after its version,
    -- so that it changes nothing here.
    UPDATE accounts_dep.norm_price p SET price = n.price, entered_by = session_user, entered_at = now()
      FROM changed n JOIN before o ON o.id = n.id
     WHERE n.price IS NOT NULL AND n.price IS DISTINCT FROM o.price AND p.norm_id = n.id
       AND p.price IS DISTINCT FROM n.price
       AND p.valid_from = (SELECT max(q.valid_from) FROM accounts_dep.norm_price q
                            WHERE q.norm_id = n.id AND q.valid_from <= current_date);
    INSERT INTO accounts_dep.norm_price(norm_id, valid_from, price)
    SELECT n.id, '-infinity', n.price FROM changed n JOIN before o ON o.id = n.id
     WHERE n.price IS NOT NULL AND n.price IS DISTINCT FROM o.price
       AND NOT EXISTS (SELECT 1 FROM accounts_dep.norm_price q WHERE q.norm_id = n.id AND q.valid_from <= current_date);
    PERFORM accounts_dep.rebuild_list_price_spans(array_agg(DISTINCT x.o_id)) FROM (
      SELECT o.o_id FROM before o JOIN changed n ON n.id = o.id WHERE o.o_id IS DISTINCT FROM n.o_id
      UNION SELECT n.o_id FROM before o JOIN changed n ON n.id = o.id WHERE o.o_id IS DISTINCT FROM n.o_id) x
     WHERE x.o_id IS NOT NULL;
  ELSE
    PERFORM accounts_dep.rebuild_list_price_spans(array_agg(DISTINCT o.o_id)) FROM before o WHERE o.o_id IS NOT NULL;
  END IF;
  RETURN NULL;
END $$;
DROP TRIGGER IF EXISTS norm_versions_added ON accounts_dep.norm;
CREATE TRIGGER norm_versions_added AFTER INSERT ON accounts_dep.norm
  REFERENCING NEW TABLE AS changed FOR EACH STATEMENT EXECUTE FUNCTION accounts_dep.norm_versions_kept();
DROP TRIGGER IF EXISTS norm_versions_changed ON accounts_dep.norm;
CREATE TRIGGER norm_versions_changed AFTER UPDATE ON accounts_dep.norm
  REFERENCING OLD TABLE AS before NEW TABLE AS changed FOR EACH STATEMENT
  EXECUTE FUNCTION accounts_dep.norm_versions_kept();
DROP TRIGGER IF EXISTS norm_versions_gone ON accounts_dep.norm;
CREATE TRIGGER norm_versions_gone AFTER DELETE ON accounts_dep.norm
  REFERENCING OLD TABLE AS before FOR EACH STATEMENT EXECUTE FUNCTION accounts_dep.norm_versions_kept();

CREATE OR REPLACE FUNCTION accounts_dep.norm_price_spans() RETURNS trigger LANGUAGE plpgsql
SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  IF TG_RELID <> 'accounts_dep.norm_price'::regclass THEN
    RAISE EXCEPTION 'piecework: Цены по датам ведутся только для цен норм программы' USING ERRCODE = 'PWH01';
  END IF;
  IF TG_OP = 'DELETE' THEN
    PERFORM accounts_dep.rebuild_list_price_spans(array_agg(DISTINCT n.o_id)) FROM accounts_dep.norm n
     WHERE n.id IN (SELECT b.norm_id FROM before b) AND n.o_id IS NOT NULL;
  ELSE
    PERFORM accounts_dep.rebuild_list_price_spans(array_agg(DISTINCT n.o_id)) FROM accounts_dep.norm n
     WHERE n.id IN (SELECT c.norm_id FROM changed c) AND n.o_id IS NOT NULL;
  END IF;
  RETURN NULL;
END $$;
DROP TRIGGER IF EXISTS norm_price_spans_added ON accounts_dep.norm_price;
CREATE TRIGGER norm_price_spans_added AFTER INSERT ON accounts_dep.norm_price
  REFERENCING NEW TABLE AS changed FOR EACH STATEMENT EXECUTE FUNCTION accounts_dep.norm_price_spans();
DROP TRIGGER IF EXISTS norm_price_spans_changed ON accounts_dep.norm_price;
CREATE TRIGGER norm_price_spans_changed AFTER UPDATE ON accounts_dep.norm_price
  REFERENCING NEW TABLE AS changed FOR EACH STATEMENT EXECUTE FUNCTION accounts_dep.norm_price_spans();
DROP TRIGGER IF EXISTS norm_price_spans_gone ON accounts_dep.norm_price;
CREATE TRIGGER norm_price_spans_gone AFTER DELETE ON accounts_dep.norm_price
  REFERENCING OLD TABLE AS before FOR EACH STATEMENT EXECUTE FUNCTION accounts_dep.norm_price_spans();

-- Which day-off factor a written price took against a list price: false (none), true (x2), or
-- null when it matches neither (a price written by hand).
CREATE OR REPLACE FUNCTION accounts_dep.taken_day_off(price double precision, list double precision, shift integer)
RETURNS boolean LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
  SELECT CASE WHEN accounts_dep.price_tolerated(price, accounts_dep.record_price(list, false, shift)) THEN false
              WHEN accounts_dep.price_tolerated(price, accounts_dep.record_price(list, true, shift)) THEN true END
$$;

-- A record's price as a workstation writes it: the list price x the factors, to 4 decimals.
CREATE OR REPLACE FUNCTION accounts_dep.written_price(list double precision, day_off boolean, shift integer)
RETURNS double precision LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
  SELECT round(accounts_dep.record_price(list, day_off, shift)::numeric, 4)::double precision
$$;

CREATE OR REPLACE FUNCTION accounts_dep.month_closed(day date) RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
  SELECT EXISTS (SELECT 1 FROM accounts_dep.closed_month c
                  WHERE c.year = extract(year FROM day)::int AND c.month = extract(month FROM day)::int)
$$;

-- A new record's price: the list price of its row valid on its date, with the record's factors.
CREATE OR REPLACE FUNCTION accounts_dep.smena_priced() RETURNS trigger LANGUAGE plpgsql
SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  product integer;
  list double precision;
BEGIN
  IF NOT accounts_dep.restricted_writer() THEN
    RETURN NEW;
  END IF;
  SELECT o.i_id, accounts_dep.list_price_at(o.id, NEW.data) INTO product, list
    FROM accounts_dep.oper o WHERE o.id = NEW.o_id;
  IF list IS NULL THEN
    RAISE EXCEPTION 'piecework: Для операции записи нет цены в прейскуранте на дату записи' USING ERRCODE = 'PWP01';
  END IF;
  IF NEW.i_id IS DISTINCT FROM product THEN
    RAISE EXCEPTION 'piecework: Изделие записи не совпадает с изделием строки прейскуранта' USING ERRCODE = 'PWP01';
  END IF;
  IF NEW.smena IS NULL OR NEW.smena NOT BETWEEN 1 AND 4 THEN
    RAISE EXCEPTION 'piecework: Смена записи должна быть от 1 до 4' USING ERRCODE = 'PWP01';
  END IF;
  IF NEW.cena IS NULL OR accounts_dep.taken_day_off(NEW.cena, list, NEW.smena) IS NULL THEN
    RAISE EXCEPTION 'piecework: Цена записи не совпадает с ценой прейскуранта (%, смена %)',
      round(list::numeric, 4), NEW.smena USING ERRCODE = 'PWP02';
  END IF;
  NEW.ok := 'no';
  NEW.prize := 0;
  RETURN NEW;
END $$;

-- Back pay: one line per worker, month of origin and operation row, paid in the first open month
-- after its origin. amount is exact (the records' differences at full precision). A negative line
-- waits ('pending') until the administrator approves or refuses it; 'due' and 'approved' lines are
-- paid. A line whose month of payment is closed, or that was decided, stays as it is.
CREATE TABLE IF NOT EXISTS accounts_dep.back_pay (
  id          bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  w_id        numeric(15,0) NOT NULL,
  origin      date NOT NULL,
  paid_in     date NOT NULL,
  o_id        integer NOT NULL,
  i_id        integer,
  amount      numeric NOT NULL,
  status      varchar(10) NOT NULL CHECK (status IN ('due', 'pending', 'approved', 'refused')),
  computed_at timestamp NOT NULL DEFAULT now(),
  computed_by varchar(63) NOT NULL DEFAULT session_user,
  decided_at  timestamp,
  decided_by  varchar(63)
);
CREATE INDEX IF NOT EXISTS back_pay_paid_in ON accounts_dep.back_pay (paid_in, w_id);
CREATE INDEX IF NOT EXISTS back_pay_line ON accounts_dep.back_pay (w_id, origin, o_id);

-- The day-off factor a record of a closed month took, noted when its back pay was first computed
-- (its price no longer tells it once the list price has changed).
CREATE TABLE IF NOT EXISTS accounts_dep.back_pay_day_off (
  record_id integer PRIMARY KEY,
  day_off   boolean NOT NULL
);

-- The records a price version would change: every record of the norm's operation row from the
-- version's date on, with the day-off factor it took, its price and the price it gets (the list
-- price with the version in place, x its factors). A record whose price matches no factor (written
-- by hand) keeps it.
CREATE OR REPLACE FUNCTION accounts_dep.price_version_effect(norm integer, from_day date, new_price double precision)
RETURNS TABLE (record_id integer, w_id numeric, day date, closed boolean, day_off boolean, good numeric,
               old_price double precision, new_price double precision)
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
  SELECT s.id, s.w_id::numeric, s.data, accounts_dep.month_closed(s.data), t.day_off, s.kol_vo - s.brak, s.cena,
         accounts_dep.written_price(a.list, t.day_off, s.smena)
    FROM accounts_dep.norm n
    JOIN accounts_dep.smena s ON s.o_id = n.o_id AND s.data >= from_day
    LEFT JOIN accounts_dep.back_pay_day_off b ON b.record_id = s.id
    CROSS JOIN LATERAL (SELECT coalesce(b.day_off, accounts_dep.taken_day_off(s.cena, accounts_dep.list_price_at(s.o_id, s.data), s.smena)) AS day_off) t
    CROSS JOIN LATERAL (
      SELECT min(v.price) AS list FROM accounts_dep.norm n2
       CROSS JOIN LATERAL (
         SELECT x.price FROM (
           SELECT p.valid_from, p.price FROM accounts_dep.norm_price p WHERE p.norm_id = n2.id AND p.valid_from <= s.data
           UNION ALL SELECT from_day, price_version_effect.new_price WHERE n2.id = n.id) x
          ORDER BY x.valid_from DESC LIMIT 1) v
       WHERE n2.o_id = n.o_id) a
   WHERE n.id = norm AND t.day_off IS NOT NULL
$$;

-- What a price version would do, said before it is entered: the records of open months it
-- reprices, of how many workers, in which months (MM.YYYY), the difference in money (exact); and
-- the records of closed months whose difference becomes back pay, and that difference.
CREATE OR REPLACE FUNCTION accounts_dep.price_version_preview(norm integer, from_day date, new_price double precision)
RETURNS TABLE (records bigint, workers bigint, months text, difference numeric, closed_records bigint,
               closed_difference numeric)
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
  SELECT count(*) FILTER (WHERE NOT e.closed), count(DISTINCT e.w_id) FILTER (WHERE NOT e.closed),
         string_agg(DISTINCT to_char(e.day, 'YYYY.MM'), ', ') FILTER (WHERE NOT e.closed),
         coalesce(sum(accounts_dep.piece_amount(e.good, 0, e.new_price) - accounts_dep.piece_amount(e.good, 0, e.old_price))
                  FILTER (WHERE NOT e.closed), 0),
         count(*) FILTER (WHERE e.closed),
         coalesce(sum(accounts_dep.piece_amount(e.good, 0, e.new_price) - accounts_dep.piece_amount(e.good, 0, e.old_price))
                  FILTER (WHERE e.closed), 0)
    FROM accounts_dep.price_version_effect(norm, from_day, new_price) e
   WHERE NOT accounts_dep.price_tolerated(e.old_price, e.new_price)
$$;

-- The first month after a month of origin that is not closed: where its back pay is paid.
CREATE OR REPLACE FUNCTION accounts_dep.first_open_month_after(origin date) RETURNS date
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
  SELECT m::date FROM generate_series(date_trunc('month', origin) + interval '1 month',
                                      date_trunc('month', origin) + interval '1200 months', interval '1 month') m
   WHERE NOT accounts_dep.month_closed(m::date) LIMIT 1
$$;

-- A back-pay line still open to a new computation: one waiting for a decision, or one to be paid
-- in a month not yet closed. A line paid in a closed month, approved or refused stays.
CREATE OR REPLACE FUNCTION accounts_dep.back_pay_open(status text, paid_in date) RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
  SELECT status = 'pending' OR (status = 'due' AND NOT accounts_dep.month_closed(paid_in))
$$;

-- The back pay of one worker, month of origin and operation row, computed again: the difference
-- between its records at today's list prices (x their factors) and as written, less the lines that
-- stay. The open line is kept when it already says this.
CREATE OR REPLACE FUNCTION accounts_dep.recompute_back_pay(worker numeric, origin date, operation integer) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  due numeric;
  settled numeric;
  target numeric;
  pay_month date := accounts_dep.first_open_month_after(origin);
  product integer := (SELECT o.i_id FROM accounts_dep.oper o WHERE o.id = operation);
BEGIN
  SELECT coalesce(sum(accounts_dep.piece_amount(s.kol_vo, s.brak,
                        accounts_dep.written_price(accounts_dep.list_price_at(s.o_id, s.data), t.day_off, s.smena))
                      - accounts_dep.piece_amount(s.kol_vo, s.brak, s.cena)), 0) INTO due
    FROM accounts_dep.smena s
    LEFT JOIN accounts_dep.back_pay_day_off b ON b.record_id = s.id
    CROSS JOIN LATERAL (SELECT coalesce(b.day_off, accounts_dep.taken_day_off(s.cena, accounts_dep.list_price_at(s.o_id, s.data), s.smena)) AS day_off) t
   WHERE s.w_id = worker AND s.o_id = operation AND s.data >= origin AND s.data < origin + interval '1 month'
     AND t.day_off IS NOT NULL;
  SELECT coalesce(sum(l.amount), 0) INTO settled FROM accounts_dep.back_pay l
   WHERE l.w_id = worker AND l.origin = recompute_back_pay.origin AND l.o_id = operation
     AND NOT accounts_dep.back_pay_open(l.status, l.paid_in);
  target := due - settled;
  IF (SELECT count(*) = 1 AND bool_and(l.amount = target AND l.paid_in = pay_month) FROM accounts_dep.back_pay l
       WHERE l.w_id = worker AND l.origin = recompute_back_pay.origin AND l.o_id = operation
         AND accounts_dep.back_pay_open(l.status, l.paid_in)) THEN
    RETURN;
  END IF;
  DELETE FROM accounts_dep.back_pay l
   WHERE l.w_id = worker AND l.origin = recompute_back_pay.origin AND l.o_id = operation
     AND accounts_dep.back_pay_open(l.status, l.paid_in);
  IF target <> 0 THEN
    INSERT INTO accounts_dep.back_pay(w_id, origin, paid_in, o_id, i_id, amount, status)
    VALUES (worker, origin, pay_month, operation, product, target, CASE WHEN target > 0 THEN 'due' ELSE 'pending' END);
  END IF;
END $$;

CREATE OR REPLACE FUNCTION accounts_dep.refuse_unless_admin(message text) RETURNS void
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  IF NOT (pg_has_role(session_user, 'piecework_admin', 'member') OR accounts_dep.is_owner()) THEN
    RAISE EXCEPTION 'piecework: %', message USING ERRCODE = 'PWA01';
  END IF;
END $$;

-- Enters a price version of a norm row valid from a date: reprices the records of open months
-- from that date (kept in the history as any change), writes the back pay of the records of closed
-- months, and keeps norm.price the price valid today. The same version entered again writes
-- nothing; another price from the same date is refused. Returns what it did, as the preview says.
CREATE OR REPLACE FUNCTION accounts_dep.set_norm_price(norm integer, from_day date, new_price double precision)
RETURNS TABLE (records bigint, workers bigint, months text, difference numeric, closed_records bigint,
               closed_difference numeric)
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  operation integer;
  existing double precision;
  today double precision;
BEGIN
  PERFORM accounts_dep.refuse_unless_admin('Цены вводит только администратор программы');
  IF from_day IS NULL OR from_day IN ('infinity', '-infinity') OR new_price IS NULL OR new_price <= 0
     OR new_price > accounts_dep.most_pay() OR new_price <> round(new_price::numeric, 4)::double precision THEN
    RAISE EXCEPTION 'piecework: Цена должна быть больше нуля, не больше % и не точнее 4 знаков после запятой, дата — обычной датой',
      accounts_dep.most_pay() USING ERRCODE = 'PWP03';
  END IF;
  -- One price version at a time: the repricing and the back pay read the versions as they stand.
  LOCK TABLE accounts_dep.norm_price IN SHARE ROW EXCLUSIVE MODE;
  SELECT n.o_id INTO operation FROM accounts_dep.norm n WHERE n.id = norm FOR UPDATE;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'piecework: Нормы нет (её удалили с другого рабочего места)' USING ERRCODE = 'PWP03';
  END IF;
  SELECT p.price INTO existing FROM accounts_dep.norm_price p WHERE p.norm_id = norm AND p.valid_from = from_day;
  IF FOUND THEN
    IF existing = new_price THEN
      RETURN QUERY SELECT 0::bigint, 0::bigint, NULL::text, 0::numeric, 0::bigint, 0::numeric;
      RETURN;
    END IF;
    RAISE EXCEPTION 'piecework: Цена этой нормы с % уже введена (%)', to_char(from_day, 'DD.MM.YYYY'),
      round(existing::numeric, 4) USING ERRCODE = 'PWP04';
  END IF;

  IF to_regclass('pg_temp.price_version_rows') IS NOT NULL THEN
    DROP TABLE pg_temp.price_version_rows;
  END IF;
  CREATE TEMPORARY TABLE price_version_rows ON COMMIT DROP AS
    SELECT * FROM accounts_dep.price_version_effect(norm, from_day, new_price);
  -- A record of a closed month keeps the factor it took while its price still tells it.
  INSERT INTO accounts_dep.back_pay_day_off(record_id, day_off)
  SELECT r.record_id, r.day_off FROM pg_temp.price_version_rows r WHERE r.closed
  ON CONFLICT (record_id) DO NOTHING;

  INSERT INTO accounts_dep.norm_price(norm_id, valid_from, price) VALUES (norm, from_day, new_price);
  SELECT p.price INTO today FROM accounts_dep.norm_price p
   WHERE p.norm_id = norm AND p.valid_from <= current_date ORDER BY p.valid_from DESC LIMIT 1;
  UPDATE accounts_dep.norm n SET price = today WHERE n.id = norm AND n.price IS DISTINCT FROM today;

  -- The saves of those months wait for the repricing (and a rebuild or a closing for it).
  PERFORM accounts_dep.lock_months_shared(array_agg(DISTINCT (extract(year FROM r.day) * 100 + extract(month FROM r.day))::int))
     FROM pg_temp.price_version_rows r WHERE NOT r.closed;
  UPDATE accounts_dep.smena s SET cena = r.new_price
    FROM pg_temp.price_version_rows r
   WHERE s.id = r.record_id AND NOT r.closed AND NOT accounts_dep.price_tolerated(r.old_price, r.new_price);

  PERFORM accounts_dep.recompute_back_pay(g.w_id, g.origin, operation)
     FROM (SELECT DISTINCT r.w_id, date_trunc('month', r.day)::date AS origin FROM pg_temp.price_version_rows r
            WHERE r.closed AND r.w_id IS NOT NULL
           UNION
           SELECT l.w_id, l.origin FROM accounts_dep.back_pay l
            WHERE l.o_id = operation AND l.origin >= date_trunc('month', from_day)) g;

  PERFORM accounts_dep.record_history('norm_price', norm, 'price', NULL, from_day, NULL,
                                      jsonb_build_object('norm_id', norm, 'o_id', operation, 'valid_from', from_day,
                                                         'price', new_price));
  RETURN QUERY
    SELECT count(*) FILTER (WHERE NOT r.closed), count(DISTINCT r.w_id) FILTER (WHERE NOT r.closed),
           string_agg(DISTINCT to_char(r.day, 'YYYY.MM'), ', ') FILTER (WHERE NOT r.closed),
           coalesce(sum(accounts_dep.piece_amount(r.good, 0, r.new_price) - accounts_dep.piece_amount(r.good, 0, r.old_price))
                    FILTER (WHERE NOT r.closed), 0),
           count(*) FILTER (WHERE r.closed),
           coalesce(sum(accounts_dep.piece_amount(r.good, 0, r.new_price) - accounts_dep.piece_amount(r.good, 0, r.old_price))
                    FILTER (WHERE r.closed), 0)
      FROM pg_temp.price_version_rows r
     WHERE NOT accounts_dep.price_tolerated(r.old_price, r.new_price);
END $$;

-- The administrator's decision on a negative back-pay line: approved, it is deducted in its month;
-- refused, it never is. Kept in the history. version: the line's computed_at as the list read it.
CREATE OR REPLACE FUNCTION accounts_dep.decide_back_pay(line bigint, approve boolean) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  l accounts_dep.back_pay;
BEGIN
  PERFORM accounts_dep.refuse_unless_admin('Перерасчёт утверждает только администратор программы');
  SELECT * INTO l FROM accounts_dep.back_pay b WHERE b.id = line FOR UPDATE;
  IF NOT FOUND OR l.status <> 'pending' THEN
    RAISE EXCEPTION 'piecework: Строка перерасчёта уже не ждёт решения (её пересчитали или решили с другого рабочего места)'
      USING ERRCODE = 'PWP05';
  END IF;
  -- A line whose month was closed while it waited is decided into the first open month.
  UPDATE accounts_dep.back_pay b SET status = CASE WHEN approve THEN 'approved' ELSE 'refused' END,
         decided_at = now(), decided_by = session_user,
         paid_in = CASE WHEN accounts_dep.month_closed(b.paid_in) THEN accounts_dep.first_open_month_after(b.origin)
                        ELSE b.paid_in END
   WHERE b.id = line;
  PERFORM accounts_dep.record_history('back_pay', line, CASE WHEN approve THEN 'approve' ELSE 'refuse' END, l.w_id,
                                      l.origin, to_jsonb(l), (SELECT to_jsonb(b) FROM accounts_dep.back_pay b WHERE b.id = line));
END $$;

-- Every money line of a period, now with back pay (kind 4: paid in the month of paid_in, dated its
-- first day, origin its month of origin; a line waiting for approval or refused is not paid).
-- with_prices: the record lines' list prices (of their dates) and factors, which the pay statements
-- show; without, they are null and cost nothing. A record of a closed month whose back pay was
-- computed keeps the day-off factor noted then.
DROP FUNCTION IF EXISTS accounts_dep.pay_lines(date, date, bigint[], bigint[], boolean);
CREATE OR REPLACE FUNCTION accounts_dep.pay_lines(first_day date, after_day date, workers bigint[] DEFAULT NULL,
                                                  products bigint[] DEFAULT NULL, with_unnamed boolean DEFAULT false,
                                                  with_prices boolean DEFAULT false)
RETURNS TABLE (w_id numeric, d date, paid_in date, kind integer, line_id bigint, product bigint,
               operation bigint, work_type numeric, nom numeric, shift integer, night integer,
               pieces numeric, defects integer, good numeric, hours numeric, colour integer, accepted text,
               bonus double precision, list_price numeric, f_day double precision, f_shift double precision,
               price numeric, amount numeric, kopecks numeric, origin date)
LANGUAGE sql STABLE PARALLEL SAFE AS $$
  SELECT s.w_id::numeric, s.data, date_trunc('month', s.data)::date, 1, s.id::bigint, s.i_id::bigint,
         s.o_id::bigint, NULL::numeric, NULL::numeric, s.smena::integer, 0, s.kol_vo, s.brak::integer,
         s.kol_vo - s.brak, coalesce(s.time, 0)::numeric, s.color, s.ok, s.prize,
         CASE WHEN NOT with_prices THEN NULL
              WHEN accounts_dep.price_tolerated(s.cena, accounts_dep.record_price(lp.price, day_off.taken, s.smena))
              THEN round(lp.price::numeric, 4)
              ELSE round(s.cena::numeric / (accounts_dep.day_off_factor(day_off.taken) * accounts_dep.shift_factor(s.smena))::numeric, 4) END,
         CASE WHEN with_prices THEN accounts_dep.day_off_factor(day_off.taken) END,
         CASE WHEN with_prices THEN accounts_dep.shift_factor(s.smena) END,
         s.cena::numeric, accounts_dep.piece_amount(s.kol_vo, s.brak, s.cena),
         accounts_dep.kopecks(accounts_dep.piece_amount(s.kol_vo, s.brak, s.cena)), NULL::date
    FROM accounts_dep.smena s
    LEFT JOIN accounts_dep.list_price_span lp
      ON with_prices AND lp.o_id = s.o_id AND lp.valid_from <= s.data AND s.data < lp.valid_to
    LEFT JOIN accounts_dep.back_pay_day_off bd ON with_prices AND bd.record_id = s.id
    CROSS JOIN LATERAL (SELECT coalesce(bd.day_off, accounts_dep.taken_day_off(s.cena, lp.price, s.smena),
                                        extract(isodow FROM s.data) >= 6) AS taken) day_off
   WHERE s.data >= first_day AND s.data < after_day
     AND (workers IS NULL OR s.w_id = ANY(workers) OR (with_unnamed AND s.w_id IS NULL))
     AND (products IS NULL OR s.i_id = ANY(products))
  UNION ALL
  SELECT f.id_p, f.d_date, date_trunc('month', f.d_date)::date,
         CASE WHEN f.id_o = accounts_dep.household_work() THEN 2 ELSE 3 END, f.id::bigint, NULL::bigint,
         NULL::bigint, f.id_o, f.id_nom, NULL::integer, f.i_night, NULL::numeric, NULL::integer, NULL::numeric,
         coalesce(f.cnt, 0)::numeric, NULL::integer, NULL::text, NULL::double precision,
         round(f.price / (accounts_dep.day_off_factor(coalesce(f.i_holiday, 0) <> 0)
                          * CASE WHEN f.id_o = accounts_dep.household_work() THEN accounts_dep.night_factor(f.i_night) ELSE 1 END)::numeric, 4),
         accounts_dep.day_off_factor(coalesce(f.i_holiday, 0) <> 0),
         CASE WHEN f.id_o = accounts_dep.household_work() THEN accounts_dep.night_factor(f.i_night) ELSE 1 END,
         f.price, accounts_dep.entry_amount(f.cnt, f.price), accounts_dep.kopecks(accounts_dep.entry_amount(f.cnt, f.price)),
         NULL::date
    FROM accounts_dep.fatigue f
   WHERE f.d_date >= first_day AND f.d_date < after_day
     AND f.id_o IN (accounts_dep.household_work(), accounts_dep.average_piece_work())
     AND (workers IS NULL OR f.id_p = ANY(workers::numeric[]) OR (with_unnamed AND f.id_p IS NULL))
     AND products IS NULL
  UNION ALL
  SELECT b.w_id, b.paid_in, b.paid_in, 4, b.id, b.i_id::bigint, b.o_id::bigint, NULL::numeric, NULL::numeric,
         NULL::integer, 0, NULL::numeric, NULL::integer, NULL::numeric, 0::numeric, NULL::integer, NULL::text,
         NULL::double precision, NULL::numeric, NULL::double precision, NULL::double precision, NULL::numeric,
         b.amount, accounts_dep.kopecks(b.amount), b.origin
    FROM accounts_dep.back_pay b
   WHERE b.paid_in >= first_day AND b.paid_in < after_day AND b.status IN ('due', 'approved')
     AND (workers IS NULL OR b.w_id = ANY(workers::numeric[]))
     AND products IS NULL
$$;

-- The change history names the new values of a price version and of a back-pay line.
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
                      ('closed_month', 'closed_at', 3, 'Закрыт'), ('closed_month', 'closed_by', 4, 'Кем'),
                      ('norm_price', 'norm_id', 1, 'Норма'), ('norm_price', 'o_id', 2, 'Операция'),
                      ('norm_price', 'valid_from', 3, 'Действует с'), ('norm_price', 'price', 4, 'Цена'),
                      ('back_pay', 'w_id', 1, 'Рабочий'), ('back_pay', 'origin', 2, 'За месяц'),
                      ('back_pay', 'paid_in', 3, 'Выплата в месяце'), ('back_pay', 'o_id', 4, 'Операция'),
                      ('back_pay', 'amount', 5, 'Сумма'), ('back_pay', 'status', 6, 'Состояние'),
                      ('back_pay', 'decided_by', 7, 'Решил'), ('back_pay', 'decided_at', 8, 'Когда'),
                      ('back_pay', 'i_id', 100, NULL), ('back_pay', 'computed_at', 101, 'Рассчитан'),
                      ('back_pay', 'computed_by', 102, 'Рассчитал'))
         AS l(tbl, key, pos, label) ON l.tbl = history_values.tbl AND l.key = f.key
   WHERE f.key <> 'id' AND (other IS NULL OR f.value IS DISTINCT FROM other -> f.key)
$$;

REVOKE ALL ON accounts_dep.norm_price, accounts_dep.list_price_span, accounts_dep.back_pay,
  accounts_dep.back_pay_day_off FROM PUBLIC;
GRANT SELECT ON accounts_dep.norm_price, accounts_dep.list_price_span, accounts_dep.back_pay,
  accounts_dep.back_pay_day_off TO piecework_reader, piecework_foreman, piecework_warehouse, piecework_admin;
REVOKE ALL ON FUNCTION accounts_dep.rebuild_list_price_spans(integer[]), accounts_dep.list_price_at(integer, date),
  accounts_dep.norm_versions_kept(), accounts_dep.norm_price_spans(),
  accounts_dep.taken_day_off(double precision, double precision, integer),
  accounts_dep.written_price(double precision, boolean, integer), accounts_dep.month_closed(date),
  accounts_dep.price_version_effect(integer, date, double precision),
  accounts_dep.price_version_preview(integer, date, double precision), accounts_dep.first_open_month_after(date),
  accounts_dep.recompute_back_pay(numeric, date, integer), accounts_dep.refuse_unless_admin(text),
  accounts_dep.back_pay_open(text, date),
  accounts_dep.set_norm_price(integer, date, double precision), accounts_dep.decide_back_pay(bigint, boolean),
  accounts_dep.pay_lines(date, date, bigint[], bigint[], boolean, boolean) FROM PUBLIC;
-- Inlined into the caller's statement, these are checked against the caller's rights.
GRANT EXECUTE ON FUNCTION accounts_dep.list_price_at(integer, date),
  accounts_dep.taken_day_off(double precision, double precision, integer),
  accounts_dep.written_price(double precision, boolean, integer),
  accounts_dep.pay_lines(date, date, bigint[], bigint[], boolean, boolean)
  TO piecework_reader, piecework_foreman, piecework_warehouse, piecework_admin;
GRANT EXECUTE ON FUNCTION accounts_dep.price_version_preview(integer, date, double precision),
  accounts_dep.set_norm_price(integer, date, double precision), accounts_dep.decide_back_pay(bigint, boolean)
  TO piecework_admin;
