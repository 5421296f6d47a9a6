-- Each rule wages are made of is written once here, and the triggers, the rebuilds, the
-- workstations' statements and the pay lines call it:
--   * the household work types (7777 household work, 7778 at the average piece rate);
--   * an operation row's list price (its lowest norm price);
--   * the factors: 2 on a day off, 1.2 in the third shift and at night, 1.5 in overtime;
--   * a record's price (list price x factors) and the tolerance a written price is held to;
--   * a household entry's price (its norm's price x factors) and the worker's average piece rate;
--   * a line's exact amount and its kopecks;
--   * a day cell's hours.
-- The small ones are plain SQL expressions without settings, so that the planner inlines them into
-- the statements that call them: a rule costs nothing for being named. They run with the caller's
-- rights, and the program's groups may execute them.
-- accounts_dep.pay_lines gives every money line of a period; every report, statement and view
-- reads its money from it.
SET client_min_messages = warning;

CREATE OR REPLACE FUNCTION accounts_dep.household_work() RETURNS integer LANGUAGE sql IMMUTABLE AS $$ SELECT 7777 $$;
CREATE OR REPLACE FUNCTION accounts_dep.average_piece_work() RETURNS integer LANGUAGE sql IMMUTABLE AS $$ SELECT 7778 $$;

-- An operation row's list price, as the price list shows it: the lowest of its norm prices; and how
-- many norm rows it has.
CREATE OR REPLACE VIEW accounts_dep.operation_list_price AS
  SELECT n.o_id, min(n.price) AS price, count(*) AS norms FROM accounts_dep.norm n GROUP BY n.o_id;

CREATE OR REPLACE FUNCTION accounts_dep.day_off_factor(day_off boolean) RETURNS double precision
LANGUAGE sql IMMUTABLE AS $$ SELECT CASE WHEN coalesce(day_off, false) THEN 2 ELSE 1 END::double precision $$;

-- Shifts 1 and 2 are paid as they are, the third x1.2, overtime (shift 4) x1.5.
CREATE OR REPLACE FUNCTION accounts_dep.shift_factor(shift integer) RETURNS double precision
LANGUAGE sql IMMUTABLE AS $$ SELECT CASE shift WHEN 3 THEN 1.2 WHEN 4 THEN 1.5 ELSE 1 END::double precision $$;

-- Household work at night is paid as the third shift.
CREATE OR REPLACE FUNCTION accounts_dep.night_factor(night integer) RETURNS double precision
LANGUAGE sql IMMUTABLE AS $$ SELECT CASE WHEN coalesce(night, 0) <> 0 THEN accounts_dep.shift_factor(3) ELSE 1 END $$;

-- A record's piece price: its list price x its factors.
CREATE OR REPLACE FUNCTION accounts_dep.record_price(list double precision, day_off boolean, shift integer)
RETURNS double precision LANGUAGE sql IMMUTABLE AS $$
  SELECT list * accounts_dep.day_off_factor(day_off) * accounts_dep.shift_factor(shift)
$$;

-- A written price matches the one expected within half a unit of the 4th decimal either way: the
-- workstation rounds in binary.
CREATE OR REPLACE FUNCTION accounts_dep.price_tolerated(price double precision, expected double precision)
RETURNS boolean LANGUAGE sql IMMUTABLE AS $$ SELECT abs(price - expected) <= 0.0000501 $$;

-- A household entry's price by its norm: the norm's price x 2 on a day off, x1.2 at night.
CREATE OR REPLACE FUNCTION accounts_dep.household_price(norm double precision, day_off integer, night integer)
RETURNS numeric LANGUAGE sql IMMUTABLE AS $$
  SELECT (norm * accounts_dep.day_off_factor(coalesce(day_off, 0) <> 0) * accounts_dep.night_factor(night))::numeric
$$;

-- The exact amount of a record (its good pieces at its price, the price read as the decimal it was
-- written as) and of an entry (its hours at its rate); a line's kopecks (half a kopeck up).
CREATE OR REPLACE FUNCTION accounts_dep.piece_amount(pieces numeric, defects integer, price double precision)
RETURNS numeric LANGUAGE sql IMMUTABLE AS $$ SELECT (pieces - defects) * price::numeric $$;
CREATE OR REPLACE FUNCTION accounts_dep.entry_amount(hours integer, price numeric)
RETURNS numeric LANGUAGE sql IMMUTABLE AS $$ SELECT hours * price $$;
CREATE OR REPLACE FUNCTION accounts_dep.kopecks(amount numeric)
RETURNS numeric LANGUAGE sql IMMUTABLE AS $$ SELECT round(amount, 2) $$;

-- The worker's average piece rate for an entry at it: the exact piece money per hour on the
-- group's products in the month (records within the bounds), doubled on a day off, in kopecks.
CREATE OR REPLACE FUNCTION accounts_dep.average_piece_rate(worker numeric, nom numeric, m integer,
                                                          y integer, holiday integer) RETURNS numeric
LANGUAGE sql STABLE SET search_path = pg_catalog, pg_temp AS $$
  SELECT coalesce((
    SELECT CASE WHEN coalesce(sum(s.time), 0) = 0 THEN 0
                ELSE accounts_dep.kopecks(coalesce(sum(accounts_dep.piece_amount(s.kol_vo, s.brak, s.cena)), 0)
                                          * accounts_dep.day_off_factor(coalesce(average_piece_rate.holiday, 0) <> 0)::numeric
                                          / sum(s.time)) END
      FROM accounts_dep.smena s
      JOIN accounts_dep.izdel gas ON gas.id = s.i_id
      JOIN cmn_classifier.item i ON i.id = gas.id_class_item AND i.id_level = 2
     WHERE s.data >= make_date(average_piece_rate.y, average_piece_rate.m, 1)
       AND s.data < make_date(average_piece_rate.y, average_piece_rate.m, 1) + interval '1 month'
       AND s.w_id = average_piece_rate.worker::bigint AND i.id = average_piece_rate.nom
       AND accounts_dep.record_in_bounds(s.kol_vo, s.brak, s.time, s.cena)), 0)
$$;

-- A day cell's hours: per worker, shift and date the hours of the records (shift rows, shift 1 to
-- 4); per worker, work type, night mark and date those of the household entries (work type not 0).
-- worker: one worker's cells, or null for everyone's.
CREATE OR REPLACE FUNCTION accounts_dep.day_cell_hours(first_day date, after_day date, worker bigint DEFAULT NULL)
RETURNS TABLE (w_id numeric, smena integer, i_type numeric, i_night integer, day date, hours numeric)
LANGUAGE sql STABLE AS $$
  SELECT s.w_id::numeric, s.smena::integer, 0::numeric, 0, s.data, sum(s.time)::numeric
    FROM accounts_dep.smena s
   WHERE s.data >= first_day AND s.data < after_day AND s.smena > 0 AND (worker IS NULL OR s.w_id = worker)
   GROUP BY s.w_id, s.smena, s.data
  UNION ALL
  SELECT f.id_p, 0, f.id_o, f.i_night, f.d_date, sum(f.cnt)::numeric
    FROM accounts_dep.fatigue f
   WHERE f.d_date >= first_day AND f.d_date < after_day AND f.id_o <> 0 AND (worker IS NULL OR f.id_p = worker)
   GROUP BY f.id_p, f.id_o, f.i_night, f.d_date
$$;

-- Every money line of a period (first_day to the day before after_day): the records (kind 1) and
-- the entries of household work (2) and at the average piece rate (3). workers and products keep
-- it to their lines (null: all; a product leaves no entry); with_unnamed adds lines of no worker.
-- A record's factors: its shift's and 2 on a day off. Whether the day-off price was taken is told
-- by the list price of its row, as the database checked it when the record was written; a list
-- price changed since leaves the calendar to tell, and the list price is then the record's price
-- divided by its factors. An entry's: 2 on a day off and, for household work, 1.2 at night; the
-- average piece rate is the worker's own (doubled on a day off already).
-- paid_in is the first day of the month a line is paid in.
CREATE OR REPLACE FUNCTION accounts_dep.pay_lines(first_day date, after_day date, workers bigint[] DEFAULT NULL,
                                                  products bigint[] DEFAULT NULL, with_unnamed boolean DEFAULT false)
RETURNS TABLE (w_id numeric, d date, paid_in date, kind integer, line_id bigint, product bigint,
               operation bigint, work_type numeric, nom numeric, shift integer, night integer,
               pieces numeric, defects integer, good numeric, hours numeric, colour integer, accepted text,
               bonus double precision, list_price numeric, f_day double precision, f_shift double precision,
               price numeric, amount numeric, kopecks numeric)
LANGUAGE sql STABLE AS $$
  SELECT s.w_id::numeric, s.data, date_trunc('month', s.data)::date, 1, s.id::bigint, s.i_id::bigint,
         s.o_id::bigint, NULL::numeric, NULL::numeric, s.smena::integer, 0, s.kol_vo, s.brak::integer,
         s.kol_vo - s.brak, coalesce(s.time, 0)::numeric, s.color, s.ok, s.prize,
         CASE WHEN accounts_dep.price_tolerated(s.cena, accounts_dep.record_price(lp.price, day_off.taken, s.smena))
              THEN round(lp.price::numeric, 4)
              ELSE round(s.cena::numeric / (accounts_dep.day_off_factor(day_off.taken) * accounts_dep.shift_factor(s.smena))::numeric, 4) END,
         accounts_dep.day_off_factor(day_off.taken), accounts_dep.shift_factor(s.smena),
         s.cena::numeric, accounts_dep.piece_amount(s.kol_vo, s.brak, s.cena),
         accounts_dep.kopecks(accounts_dep.piece_amount(s.kol_vo, s.brak, s.cena))
    FROM accounts_dep.smena s
    LEFT JOIN accounts_dep.operation_list_price lp ON lp.o_id = s.o_id
    CROSS JOIN LATERAL (SELECT CASE WHEN accounts_dep.price_tolerated(s.cena, accounts_dep.record_price(lp.price, false, s.smena)) THEN false
                                    WHEN accounts_dep.price_tolerated(s.cena, accounts_dep.record_price(lp.price, true, s.smena)) THEN true
                                    ELSE extract(isodow FROM s.data) >= 6 END AS taken) day_off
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
         f.price, accounts_dep.entry_amount(f.cnt, f.price), accounts_dep.kopecks(accounts_dep.entry_amount(f.cnt, f.price))
    FROM accounts_dep.fatigue f
   WHERE f.d_date >= first_day AND f.d_date < after_day
     AND f.id_o IN (accounts_dep.household_work(), accounts_dep.average_piece_work())
     AND (workers IS NULL OR f.id_p = ANY(workers::numeric[]) OR (with_unnamed AND f.id_p IS NULL))
     AND products IS NULL
$$;

-- A new record's price: the list price of its row with the record's factors (the sheet's day-off
-- box, so either is allowed). A price that differs has its own code (PWP02): the workstation then
-- reads the price list again.
CREATE OR REPLACE FUNCTION accounts_dep.smena_priced() RETURNS trigger LANGUAGE plpgsql
SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  product integer;
  list double precision;
BEGIN
  IF NOT accounts_dep.restricted_writer() THEN
    RETURN NEW;
  END IF;
  SELECT o.i_id, lp.price INTO product, list
    FROM accounts_dep.oper o JOIN accounts_dep.operation_list_price lp ON lp.o_id = o.id
   WHERE o.id = NEW.o_id;
  IF list IS NULL THEN
    RAISE EXCEPTION 'piecework: Для операции записи нет цены в прейскуранте' USING ERRCODE = 'PWP01';
  END IF;
  IF NEW.i_id IS DISTINCT FROM product THEN
    RAISE EXCEPTION 'piecework: Изделие записи не совпадает с изделием строки прейскуранта' USING ERRCODE = 'PWP01';
  END IF;
  IF NEW.smena IS NULL OR NEW.smena NOT BETWEEN 1 AND 4 THEN
    RAISE EXCEPTION 'piecework: Смена записи должна быть от 1 до 4' USING ERRCODE = 'PWP01';
  END IF;
  IF NEW.cena IS NULL OR NOT (accounts_dep.price_tolerated(NEW.cena, accounts_dep.record_price(list, false, NEW.smena))
                              OR accounts_dep.price_tolerated(NEW.cena, accounts_dep.record_price(list, true, NEW.smena))) THEN
    RAISE EXCEPTION 'piecework: Цена записи не совпадает с ценой прейскуранта (%, смена %)',
      round(list::numeric, 4), NEW.smena USING ERRCODE = 'PWP02';
  END IF;
  NEW.ok := 'no';
  NEW.prize := 0;
  RETURN NEW;
END $$;

-- A household entry's price: its type's norm price with its factors, or the worker's average piece
-- rate. An entry whose price, kind, worker, group, marks and date stay as they were keeps its price.
CREATE OR REPLACE FUNCTION accounts_dep.fatigue_priced() RETURNS trigger LANGUAGE plpgsql
SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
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
  IF NEW.price IS NOT NULL AND EXISTS (
       SELECT 1 FROM accounts_dep.norm n JOIN accounts_dep.oper o ON o.id = n.o_id
        WHERE o.vid = NEW.id_o
          AND abs(NEW.price - accounts_dep.household_price(n.price, NEW.i_holiday, NEW.i_night)) <= 0.000001) THEN
    RETURN NEW;
  END IF;
  IF NEW.id_o = accounts_dep.average_piece_work() AND NEW.price IS NOT NULL AND NEW.d_date IS NOT NULL
     AND NEW.price = accounts_dep.average_piece_rate(
           NEW.id_p, NEW.id_nom, extract(month FROM NEW.d_date)::int, extract(year FROM NEW.d_date)::int,
           NEW.i_holiday) THEN
    RETURN NEW;
  END IF;
  RAISE EXCEPTION 'piecework: Цена хоз. работы должна быть ценой нормы её вида (или среднесдельной ценой работника)'
    USING ERRCODE = 'PWP01';
END $$;

-- A day cell holds the hours of its key's records or entries of that date (accounts_dep.day_cell_hours),
-- whichever account of the program writes it. Only the cells a statement writes are looked at (all
-- of them for a new row); a written value equal in hours to the sum stays as written (null and 0
-- both mean no hours), any other becomes the sum.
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
  IF NOT every_day AND NOT EXISTS (SELECT 1 FROM generate_series(1, 31) d
                                    WHERE n -> ('d' || d) IS DISTINCT FROM o -> ('d' || d)) THEN
    RETURN NEW; -- no day cell written
  END IF;
  IF NEW.month BETWEEN 1 AND 12 AND NEW.year BETWEEN 1 AND 9999 AND NEW.w_id IS NOT NULL
     AND (NEW.smena > 0 OR NEW.smena = 0) THEN
    first := make_date(NEW.year, NEW.month, 1);
    SELECT coalesce(jsonb_object_agg(extract(day FROM c.day)::int::text, c.hours), '{}') INTO fresh
      FROM accounts_dep.day_cell_hours(first, (first + interval '1 month')::date, NEW.w_id) c
     WHERE c.smena = NEW.smena
       AND (NEW.smena > 0 OR (c.i_type = NEW.i_type AND c.i_night IS NOT DISTINCT FROM NEW.i_night));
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

REVOKE ALL ON FUNCTION accounts_dep.household_work(), accounts_dep.average_piece_work(),
  accounts_dep.day_off_factor(boolean), accounts_dep.shift_factor(integer), accounts_dep.night_factor(integer),
  accounts_dep.record_price(double precision, boolean, integer),
  accounts_dep.price_tolerated(double precision, double precision),
  accounts_dep.household_price(double precision, integer, integer),
  accounts_dep.piece_amount(numeric, integer, double precision), accounts_dep.entry_amount(integer, numeric),
  accounts_dep.kopecks(numeric), accounts_dep.day_cell_hours(date, date, bigint),
  accounts_dep.pay_lines(date, date, bigint[], bigint[], boolean) FROM PUBLIC;
-- Inlined into the caller's statement, each is checked against the caller's rights.
GRANT EXECUTE ON FUNCTION accounts_dep.household_work(), accounts_dep.average_piece_work(),
  accounts_dep.day_off_factor(boolean), accounts_dep.shift_factor(integer), accounts_dep.night_factor(integer),
  accounts_dep.record_price(double precision, boolean, integer),
  accounts_dep.price_tolerated(double precision, double precision),
  accounts_dep.household_price(double precision, integer, integer),
  accounts_dep.piece_amount(numeric, integer, double precision), accounts_dep.entry_amount(integer, numeric),
  accounts_dep.kopecks(numeric), accounts_dep.day_cell_hours(date, date, bigint),
  accounts_dep.pay_lines(date, date, bigint[], bigint[], boolean)
  TO piecework_reader, piecework_foreman, piecework_warehouse, piecework_admin;
REVOKE ALL ON accounts_dep.operation_list_price FROM PUBLIC;
GRANT SELECT ON accounts_dep.operation_list_price TO piecework_reader, piecework_foreman, piecework_warehouse, piecework_admin;
