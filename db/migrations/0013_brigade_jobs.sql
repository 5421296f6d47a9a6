-- A brigade's job: one piece job done by a team, priced as a record is (the list price of its date x
-- its factors) and paid as one amount, split among the members by hours x КТУ (the coefficient of
-- labour participation) to the kopeck.
--   * brigade_job: the job as a record has it (date, shift, day-off box, product, operation, pieces,
--     defects, colour), its price derived here, the warehouse's mark;
--   * brigade_member: worker, hours (into the worker's day cell of the job's shift), КТУ 0 to 2 by
--     0.05;
--   * brigade_shares: each member's share, by the largest remainder: the team's amount in kopecks,
--     every member its share rounded down, the kopecks left one each to the largest fractional
--     parts (ties: the larger weight, then the smaller worker number);
--   * the pay lines give the shares as their own kind (5), counted as piece work.
-- The foreman and the administrator enter jobs, the administrator changes and deletes them, the
-- warehouse accepts them; every write is kept in the history and refused in a closed month.
SET client_min_messages = warning;

CREATE TABLE IF NOT EXISTS accounts_dep.brigade_job (
  id         bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  data       date NOT NULL,
  smena      integer NOT NULL,
  day_off    boolean NOT NULL DEFAULT false,
  i_id       integer NOT NULL,
  o_id       integer NOT NULL,
  kol_vo     numeric NOT NULL,
  brak       integer NOT NULL DEFAULT 0,
  color      integer NOT NULL DEFAULT 0,
  cena       double precision,
  ok         text NOT NULL DEFAULT 'no',
  vvod       timestamp NOT NULL DEFAULT now(),
  entered_by varchar(63) NOT NULL DEFAULT session_user
);
CREATE INDEX IF NOT EXISTS brigade_job_data ON accounts_dep.brigade_job (data, smena);

CREATE TABLE IF NOT EXISTS accounts_dep.brigade_member (
  job_id bigint NOT NULL REFERENCES accounts_dep.brigade_job(id) ON DELETE CASCADE,
  w_id   numeric(15,0) NOT NULL,
  hours  integer NOT NULL DEFAULT 0,
  ktu    numeric(3,2) NOT NULL DEFAULT 1,
  PRIMARY KEY (job_id, w_id)
);
CREATE INDEX IF NOT EXISTS brigade_member_worker ON accounts_dep.brigade_member (w_id);

-- The largest КТУ and its step.
CREATE OR REPLACE FUNCTION accounts_dep.most_ktu() RETURNS numeric LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT 2::numeric $$;
CREATE OR REPLACE FUNCTION accounts_dep.ktu_step() RETURNS numeric LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT 0.05::numeric $$;

-- Each member's share of the jobs of a period, with the good pieces counted to it in proportion
-- to its weight (hours x КТУ); weights are held in hundredths, so that the split is integer
-- arithmetic and its ties exact. A job whose weights are all 0 gives no shares (it is refused).
CREATE OR REPLACE FUNCTION accounts_dep.brigade_shares(first_day date, after_day date)
RETURNS TABLE (job_id bigint, w_id numeric, hours integer, ktu numeric, weight numeric, team_weight numeric,
               team_amount numeric, pieces numeric, good numeric, share numeric)
LANGUAGE sql STABLE PARALLEL SAFE AS $$
  SELECT x.job_id, x.w_id, x.hours, x.ktu, round(x.wt / 100.0, 2), round(x.total / 100.0, 2), round(x.team / 100.0, 2),
         x.kol_vo * x.wt / x.total, (x.kol_vo - x.brak) * x.wt / x.total,
         round((x.base + CASE WHEN row_number() OVER (PARTITION BY x.job_id ORDER BY x.rest DESC, x.wt DESC, x.w_id)
                             <= x.team - sum(x.base) OVER (PARTITION BY x.job_id) THEN 1 ELSE 0 END) / 100.0, 2)
    FROM (SELECT y.*, y.team * y.wt / y.total AS base, y.team * y.wt % y.total AS rest
            FROM (SELECT j.id AS job_id, m.w_id, m.hours, m.ktu, j.kol_vo, j.brak,
                         (m.hours * m.ktu * 100)::bigint AS wt,
                         (sum((m.hours * m.ktu * 100)::bigint) OVER (PARTITION BY j.id))::bigint AS total,
                         (accounts_dep.kopecks(accounts_dep.piece_amount(j.kol_vo, j.brak, j.cena)) * 100)::bigint AS team
                    FROM accounts_dep.brigade_job j JOIN accounts_dep.brigade_member m ON m.job_id = j.id
                   WHERE j.data >= first_day AND j.data < after_day) y
           WHERE y.total > 0) x
$$;

-- A date's month closed: refused, as refuse_closed_month says it.
CREATE OR REPLACE FUNCTION accounts_dep.refuse_closed_day(day date) RETURNS void
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
  SELECT accounts_dep.refuse_closed_month(extract(year FROM day)::int, extract(month FROM day)::int)
$$;

-- A job's checks and its price. Its numbers within a record's bounds, a shift 1 to 4; its price
-- the list price of its operation row on its date x its factors (the day-off box and the shift),
-- derived here whoever writes (the table is the program's own: no other program writes it); a new
-- job of the foreman's is not yet accepted. The warehouse's mark alone changes nothing else.
CREATE OR REPLACE FUNCTION accounts_dep.brigade_job_checked() RETURNS trigger LANGUAGE plpgsql
SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  product integer;
  list double precision;
BEGIN
  IF TG_OP = 'INSERT' OR OLD.data IS DISTINCT FROM NEW.data THEN
    PERFORM accounts_dep.refuse_closed_day(NEW.data);
  END IF;
  IF TG_OP = 'UPDATE' THEN
    PERFORM accounts_dep.refuse_closed_day(OLD.data);
    IF (NEW.data, NEW.smena, NEW.day_off, NEW.i_id, NEW.o_id, NEW.kol_vo, NEW.brak, NEW.cena)
       IS NOT DISTINCT FROM (OLD.data, OLD.smena, OLD.day_off, OLD.i_id, OLD.o_id, OLD.kol_vo, OLD.brak, OLD.cena) THEN
      RETURN NEW;
    END IF;
  END IF;
  IF NEW.smena NOT BETWEEN 1 AND 4 THEN
    RAISE EXCEPTION 'piecework: Смена бригадного наряда должна быть от 1 до 4' USING ERRCODE = 'PWB01';
  END IF;
  SELECT o.i_id, accounts_dep.list_price_at(o.id, NEW.data) INTO product, list
    FROM accounts_dep.oper o WHERE o.id = NEW.o_id;
  IF list IS NULL THEN
    RAISE EXCEPTION 'piecework: Для операции наряда нет цены в прейскуранте на дату наряда' USING ERRCODE = 'PWP01';
  END IF;
  IF NEW.i_id IS DISTINCT FROM product THEN
    RAISE EXCEPTION 'piecework: Изделие наряда не совпадает с изделием строки прейскуранта' USING ERRCODE = 'PWP01';
  END IF;
  NEW.cena := accounts_dep.written_price(list, NEW.day_off, NEW.smena);
  IF NOT accounts_dep.record_in_bounds(NEW.kol_vo, NEW.brak, 0, NEW.cena) THEN
    RAISE EXCEPTION 'piecework: Количество или брак наряда вне допустимых пределов: штук от 0 до %, брак не больше количества, сумма наряда не больше %',
      accounts_dep.most_pieces(), accounts_dep.most_pay() USING ERRCODE = 'PWB01';
  END IF;
  IF TG_OP = 'INSERT' AND accounts_dep.restricted_writer() THEN
    NEW.ok := 'no';
  END IF;
  RETURN NEW;
END $$;
DROP TRIGGER IF EXISTS brigade_job_checked ON accounts_dep.brigade_job;
CREATE TRIGGER brigade_job_checked BEFORE INSERT OR UPDATE ON accounts_dep.brigade_job
  FOR EACH ROW EXECUTE FUNCTION accounts_dep.brigade_job_checked();

CREATE OR REPLACE FUNCTION accounts_dep.brigade_job_deletable() RETURNS trigger LANGUAGE plpgsql
SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  PERFORM accounts_dep.refuse_closed_day(OLD.data);
  RETURN OLD;
END $$;
DROP TRIGGER IF EXISTS brigade_job_deletable ON accounts_dep.brigade_job;
CREATE TRIGGER brigade_job_deletable BEFORE DELETE ON accounts_dep.brigade_job
  FOR EACH ROW EXECUTE FUNCTION accounts_dep.brigade_job_deletable();

-- A member: hours of one day, КТУ from 0 to 2 by 0.05, in a job of an open month. Members are added
-- by the foreman only to a job of the same transaction (the job being entered: entered by the
-- session's account at the transaction's time, which only the database writes); after that only
-- the administrator changes them.
CREATE OR REPLACE FUNCTION accounts_dep.brigade_member_checked() RETURNS trigger LANGUAGE plpgsql
SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  job accounts_dep.brigade_job;
BEGIN
  IF TG_OP <> 'INSERT' THEN
    SELECT * INTO job FROM accounts_dep.brigade_job j WHERE j.id = OLD.job_id;
    IF FOUND THEN
      PERFORM accounts_dep.refuse_closed_day(job.data);
    END IF;
    IF TG_OP = 'DELETE' THEN
      RETURN OLD;
    END IF;
  END IF;
  SELECT * INTO job FROM accounts_dep.brigade_job j WHERE j.id = NEW.job_id;
  PERFORM accounts_dep.refuse_closed_day(job.data);
  IF NEW.hours NOT BETWEEN 0 AND accounts_dep.most_hours() THEN
    RAISE EXCEPTION 'piecework: Часы участника бригады: целое число от 0 до %', accounts_dep.most_hours() USING ERRCODE = 'PWB01';
  END IF;
  IF NEW.ktu NOT BETWEEN 0 AND accounts_dep.most_ktu() OR NEW.ktu % accounts_dep.ktu_step() <> 0 THEN
    RAISE EXCEPTION 'piecework: КТУ участника бригады: от 0 до % с шагом %', accounts_dep.most_ktu(),
      accounts_dep.ktu_step() USING ERRCODE = 'PWB01';
  END IF;
  IF accounts_dep.restricted_writer()
     AND NOT (job.vvod = now() AND job.entered_by = session_user) THEN
    RAISE EXCEPTION 'piecework: Состав введённого бригадного наряда меняет только администратор программы'
      USING ERRCODE = 'PWA01';
  END IF;
  RETURN NEW;
END $$;
DROP TRIGGER IF EXISTS brigade_member_checked ON accounts_dep.brigade_member;
CREATE TRIGGER brigade_member_checked BEFORE INSERT OR UPDATE OR DELETE ON accounts_dep.brigade_member
  FOR EACH ROW EXECUTE FUNCTION accounts_dep.brigade_member_checked();

-- A worker's day over every shift, household work and brigade job holds no more hours than a day
-- has.
CREATE OR REPLACE FUNCTION accounts_dep.worker_day_hours(worker numeric, day date) RETURNS numeric
LANGUAGE sql STABLE SET search_path = pg_catalog, pg_temp AS $$
  SELECT coalesce((SELECT sum(s.time) FROM accounts_dep.smena s WHERE s.w_id = worker AND s.data = day), 0)
       + coalesce((SELECT sum(f.cnt) FROM accounts_dep.fatigue f WHERE f.id_p = worker AND f.d_date = day), 0)
       + coalesce((SELECT sum(m.hours) FROM accounts_dep.brigade_member m
                     JOIN accounts_dep.brigade_job j ON j.id = m.job_id
                    WHERE m.w_id = worker AND j.data = day), 0)
$$;

-- Checked once the transaction's rows are all in (a job and its members are written in several
-- statements): the job has a member with a weight, and each member's day stays within its bound.
CREATE OR REPLACE FUNCTION accounts_dep.brigade_job_complete() RETURNS trigger LANGUAGE plpgsql
SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  job bigint;
  day date;
  over record;
BEGIN
  IF TG_TABLE_NAME = 'brigade_job' THEN
    job := (to_jsonb(NEW) ->> 'id')::bigint;
  ELSIF TG_OP = 'DELETE' THEN
    job := (to_jsonb(OLD) ->> 'job_id')::bigint;
  ELSE
    job := (to_jsonb(NEW) ->> 'job_id')::bigint;
  END IF;
  SELECT j.data INTO day FROM accounts_dep.brigade_job j WHERE j.id = job;
  IF NOT FOUND THEN
    RETURN NULL;
  END IF;
  IF NOT EXISTS (SELECT 1 FROM accounts_dep.brigade_member m WHERE m.job_id = job AND m.hours * m.ktu > 0) THEN
    RAISE EXCEPTION 'piecework: В бригадном наряде №% нет участника с часами и КТУ больше нуля: сумму наряда не на кого разделить', job
      USING ERRCODE = 'PWB02';
  END IF;
  SELECT m.w_id, accounts_dep.worker_day_hours(m.w_id, day) AS total INTO over
    FROM accounts_dep.brigade_member m
   WHERE m.job_id = job AND m.hours > 0 AND accounts_dep.worker_day_hours(m.w_id, day) > accounts_dep.most_hours()
   LIMIT 1;
  IF FOUND THEN
    RAISE EXCEPTION 'piecework: У работника % за % будет % ч во всех сменах, хоз. работах и нарядах, а в сутках % часа',
      over.w_id, to_char(day, 'DD.MM.YYYY'), over.total, accounts_dep.most_hours() USING ERRCODE = 'PWB01';
  END IF;
  RETURN NULL;
END $$;
DROP TRIGGER IF EXISTS brigade_job_complete ON accounts_dep.brigade_job;
CREATE CONSTRAINT TRIGGER brigade_job_complete AFTER INSERT OR UPDATE ON accounts_dep.brigade_job
  DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION accounts_dep.brigade_job_complete();
DROP TRIGGER IF EXISTS brigade_member_complete ON accounts_dep.brigade_member;
CREATE CONSTRAINT TRIGGER brigade_member_complete AFTER INSERT OR UPDATE OR DELETE ON accounts_dep.brigade_member
  DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION accounts_dep.brigade_job_complete();

-- The history keeps every write of a job and of its members (a member's as the member's worker's).
CREATE OR REPLACE FUNCTION accounts_dep.keep_brigade_history() RETURNS trigger LANGUAGE plpgsql
SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  b jsonb;
  a jsonb;
  r jsonb;
  act text := lower(TG_OP);
  day date;
BEGIN
  IF TG_RELID NOT IN ('accounts_dep.brigade_job'::regclass, 'accounts_dep.brigade_member'::regclass) THEN
    RAISE EXCEPTION 'piecework: История нарядов ведётся только для нарядов программы' USING ERRCODE = 'PWH01';
  END IF;
  IF TG_OP <> 'INSERT' THEN b := to_jsonb(OLD); END IF;
  IF TG_OP <> 'DELETE' THEN a := to_jsonb(NEW); END IF;
  IF TG_OP = 'UPDATE' THEN
    IF a = b THEN
      RETURN NULL;
    END IF;
    IF TG_TABLE_NAME = 'brigade_job' AND a - 'ok' = b - 'ok' THEN
      act := CASE WHEN a->>'ok' IN ('ok', 'да') THEN 'accept' ELSE 'unaccept' END;
    END IF;
  END IF;
  r := coalesce(a, b);
  IF TG_TABLE_NAME = 'brigade_job' THEN
    PERFORM accounts_dep.record_history('brigade_job', (r->>'id')::numeric, act, NULL, (r->>'data')::date, b, a);
  ELSE
    SELECT j.data INTO day FROM accounts_dep.brigade_job j WHERE j.id = (r->>'job_id')::bigint;
    PERFORM accounts_dep.record_history('brigade_member', (r->>'job_id')::numeric, act, (r->>'w_id')::numeric, day, b, a);
  END IF;
  RETURN NULL;
END $$;
DROP TRIGGER IF EXISTS brigade_job_history ON accounts_dep.brigade_job;
CREATE TRIGGER brigade_job_history AFTER INSERT OR UPDATE OR DELETE ON accounts_dep.brigade_job
  FOR EACH ROW EXECUTE FUNCTION accounts_dep.keep_brigade_history();
DROP TRIGGER IF EXISTS brigade_member_history ON accounts_dep.brigade_member;
CREATE TRIGGER brigade_member_history AFTER INSERT OR UPDATE OR DELETE ON accounts_dep.brigade_member
  FOR EACH ROW EXECUTE FUNCTION accounts_dep.keep_brigade_history();

-- A day cell's hours now count the worker's hours in brigade jobs of the cell's shift.
CREATE OR REPLACE FUNCTION accounts_dep.day_cell_hours(first_day date, after_day date, worker bigint DEFAULT NULL)
RETURNS TABLE (w_id numeric, smena integer, i_type numeric, i_night integer, day date, hours numeric)
LANGUAGE sql STABLE PARALLEL SAFE AS $$
  SELECT x.w_id, x.smena, 0::numeric, 0, x.day, sum(x.hours)::numeric
    FROM (SELECT s.w_id::numeric AS w_id, s.smena::integer AS smena, s.data AS day, s.time AS hours
            FROM accounts_dep.smena s
           WHERE s.data >= first_day AND s.data < after_day AND s.smena > 0 AND (worker IS NULL OR s.w_id = worker)
          UNION ALL
          SELECT m.w_id, j.smena, j.data, m.hours
            FROM accounts_dep.brigade_job j JOIN accounts_dep.brigade_member m ON m.job_id = j.id
           WHERE j.data >= first_day AND j.data < after_day AND (worker IS NULL OR m.w_id = worker)) x
   GROUP BY x.w_id, x.smena, x.day
  UNION ALL
  SELECT f.id_p, 0, f.id_o, f.i_night, f.d_date, sum(f.cnt)::numeric
    FROM accounts_dep.fatigue f
   WHERE f.d_date >= first_day AND f.d_date < after_day AND f.id_o <> 0 AND (worker IS NULL OR f.id_p = worker)
   GROUP BY f.id_p, f.id_o, f.i_night, f.d_date
$$;

-- A period's record lines (kind 1) as the pay lines give them without list prices and factors.
CREATE OR REPLACE FUNCTION accounts_dep.record_lines(first_day date, after_day date, workers bigint[],
                                                     products bigint[], with_unnamed boolean)
RETURNS TABLE (w_id numeric, d date, paid_in date, kind integer, line_id bigint, product bigint,
               operation bigint, work_type numeric, nom numeric, shift integer, night integer,
               pieces numeric, defects integer, good numeric, hours numeric, colour integer, accepted text,
               bonus double precision, list_price numeric, f_day double precision, f_shift double precision,
               price numeric, amount numeric, kopecks numeric, origin date)
LANGUAGE sql STABLE PARALLEL SAFE AS $$
  SELECT s.w_id::numeric, s.data, date_trunc('month', s.data)::date, 1, s.id::bigint, s.i_id::bigint,
         s.o_id::bigint, NULL::numeric, NULL::numeric, s.smena::integer, 0, s.kol_vo, s.brak::integer,
         s.kol_vo - s.brak, coalesce(s.time, 0)::numeric, s.color, s.ok, s.prize, NULL::numeric,
         NULL::double precision, NULL::double precision, s.cena::numeric,
         accounts_dep.piece_amount(s.kol_vo, s.brak, s.cena),
         accounts_dep.kopecks(accounts_dep.piece_amount(s.kol_vo, s.brak, s.cena)), NULL::date
    FROM accounts_dep.smena s
   WHERE s.data >= first_day AND s.data < after_day
     AND (workers IS NULL OR s.w_id = ANY(workers) OR (with_unnamed AND s.w_id IS NULL))
     AND (products IS NULL OR s.i_id = ANY(products))
$$;

-- Every money line of a period, now with the members' shares of brigade jobs (kind 5, piece work:
-- line_id the job, pieces and good the team's in proportion to the member's weight, hours the
-- member's, price the job's, amount and kopecks the share). The record lines come in one of two
-- branches, the other dropped by the planner when with_prices is written as a constant: the lean
-- one without the price joins (every report), or the one with them (the pay statements), so that
-- a report does not walk a year's records through joins that give it nothing.
CREATE OR REPLACE FUNCTION accounts_dep.pay_lines(first_day date, after_day date, workers bigint[] DEFAULT NULL,
                                                  products bigint[] DEFAULT NULL, with_unnamed boolean DEFAULT false,
                                                  with_prices boolean DEFAULT false)
RETURNS TABLE (w_id numeric, d date, paid_in date, kind integer, line_id bigint, product bigint,
               operation bigint, work_type numeric, nom numeric, shift integer, night integer,
               pieces numeric, defects integer, good numeric, hours numeric, colour integer, accepted text,
               bonus double precision, list_price numeric, f_day double precision, f_shift double precision,
               price numeric, amount numeric, kopecks numeric, origin date)
LANGUAGE sql STABLE PARALLEL SAFE AS $$
  SELECT * FROM accounts_dep.record_lines(first_day, after_day, workers, products, with_unnamed)
   WHERE NOT with_prices
  UNION ALL
  -- A record's factors: whether it took the day-off price is told by the list price of its date,
  -- or by the factor noted when its back pay was computed; a price matching neither leaves the
  -- calendar to tell, and its list price is then its price divided by its factors.
  SELECT r.w_id, r.d, r.paid_in, r.kind, r.line_id, r.product, r.operation, r.work_type, r.nom, r.shift,
         r.night, r.pieces, r.defects, r.good, r.hours, r.colour, r.accepted, r.bonus,
         CASE WHEN accounts_dep.price_tolerated(r.price::double precision, accounts_dep.record_price(lp.price, day_off.taken, r.shift))
              THEN round(lp.price::numeric, 4)
              ELSE round(r.price / (accounts_dep.day_off_factor(day_off.taken) * accounts_dep.shift_factor(r.shift))::numeric, 4) END,
         accounts_dep.day_off_factor(day_off.taken), accounts_dep.shift_factor(r.shift),
         r.price, r.amount, r.kopecks, r.origin
    FROM accounts_dep.record_lines(first_day, after_day, workers, products, with_unnamed) r
    LEFT JOIN accounts_dep.list_price_span lp
      ON lp.o_id = r.operation AND lp.valid_from <= r.d AND r.d < lp.valid_to
    LEFT JOIN accounts_dep.back_pay_day_off bd ON bd.record_id = r.line_id
    CROSS JOIN LATERAL (SELECT coalesce(bd.day_off, accounts_dep.taken_day_off(r.price::double precision, lp.price, r.shift),
                                        extract(isodow FROM r.d) >= 6) AS taken) day_off
   WHERE with_prices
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
  UNION ALL
  SELECT sh.w_id, j.data, date_trunc('month', j.data)::date, 5, j.id, j.i_id::bigint, j.o_id::bigint,
         NULL::numeric, NULL::numeric, j.smena, 0, sh.pieces, NULL::integer, sh.good, sh.hours::numeric, j.color,
         j.ok, NULL::double precision,
         CASE WHEN with_prices THEN round(accounts_dep.list_price_at(j.o_id, j.data)::numeric, 4) END,
         CASE WHEN with_prices THEN accounts_dep.day_off_factor(j.day_off) END,
         CASE WHEN with_prices THEN accounts_dep.shift_factor(j.smena) END,
         j.cena::numeric, sh.share, sh.share, NULL::date
    FROM accounts_dep.brigade_shares(first_day, after_day) sh
    JOIN accounts_dep.brigade_job j ON j.id = sh.job_id
   WHERE (workers IS NULL OR sh.w_id = ANY(workers::numeric[]))
     AND (products IS NULL OR j.i_id = ANY(products))
$$;

-- The change history names a job's and a member's values.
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
                      ('back_pay', 'computed_by', 102, 'Рассчитал'),
                      ('brigade_job', 'data', 1, 'Дата'), ('brigade_job', 'smena', 2, 'Смена'),
                      ('brigade_job', 'day_off', 3, 'Выходной'), ('brigade_job', 'i_id', 4, 'Изделие'),
                      ('brigade_job', 'o_id', 5, 'Операция'), ('brigade_job', 'kol_vo', 6, 'Кол-во'),
                      ('brigade_job', 'brak', 7, 'Брак'), ('brigade_job', 'cena', 8, 'Цена'),
                      ('brigade_job', 'color', 9, 'Цвет'), ('brigade_job', 'ok', 10, 'OK'),
                      ('brigade_job', 'vvod', 11, 'Заведен'), ('brigade_job', 'entered_by', 12, 'Ввёл'),
                      ('brigade_member', 'job_id', 1, 'Наряд'), ('brigade_member', 'w_id', 2, 'Рабочий'),
                      ('brigade_member', 'hours', 3, 'Часы'), ('brigade_member', 'ktu', 4, 'КТУ'))
         AS l(tbl, key, pos, label) ON l.tbl = history_values.tbl AND l.key = f.key
   WHERE f.key <> 'id' AND (other IS NULL OR f.value IS DISTINCT FROM other -> f.key)
$$;

REVOKE ALL ON accounts_dep.brigade_job, accounts_dep.brigade_member FROM PUBLIC;
GRANT SELECT ON accounts_dep.brigade_job, accounts_dep.brigade_member
  TO piecework_reader, piecework_foreman, piecework_warehouse, piecework_admin;
GRANT INSERT (data, smena, day_off, i_id, o_id, kol_vo, brak, color) ON accounts_dep.brigade_job
  TO piecework_foreman, piecework_admin;
GRANT UPDATE (data, smena, day_off, i_id, o_id, kol_vo, brak, color, ok), DELETE ON accounts_dep.brigade_job
  TO piecework_admin;
GRANT UPDATE (ok) ON accounts_dep.brigade_job TO piecework_warehouse;
GRANT INSERT (job_id, w_id, hours, ktu) ON accounts_dep.brigade_member TO piecework_foreman, piecework_admin;
GRANT UPDATE (hours, ktu), DELETE ON accounts_dep.brigade_member TO piecework_admin;

REVOKE ALL ON FUNCTION accounts_dep.most_ktu(), accounts_dep.ktu_step(), accounts_dep.brigade_shares(date, date),
  accounts_dep.refuse_closed_day(date),
  accounts_dep.record_lines(date, date, bigint[], bigint[], boolean),
  accounts_dep.brigade_job_checked(), accounts_dep.brigade_job_deletable(), accounts_dep.brigade_member_checked(),
  accounts_dep.brigade_job_complete(), accounts_dep.keep_brigade_history() FROM PUBLIC;
GRANT EXECUTE ON FUNCTION accounts_dep.most_ktu(), accounts_dep.ktu_step(), accounts_dep.brigade_shares(date, date),
  accounts_dep.record_lines(date, date, bigint[], bigint[], boolean) TO piecework_reader, piecework_foreman, piecework_warehouse, piecework_admin;
