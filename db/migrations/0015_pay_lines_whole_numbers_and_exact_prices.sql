-- The pay lines' worker and hours as whole numbers. Every source of a line holds them so (a record's
-- worker and hours are integers, an entry's worker a 15-digit number without decimals, a member's
-- hours an integer), but the lines gave them as numeric: the reports that sum a year's lines per
-- worker hashed and added numeric values for every line, which made them slower than the per-table
-- sums they replaced. The worker is a bigint (15 digits fit), the hours an integer; the money and
-- the pieces stay numeric. The functions are dropped and made again, their result type being new.
--
-- A record's price is a double precision; its money is exact, from the price as a decimal. The cast
-- double precision -> numeric goes through text (printed to 15 digits, then read back), and it was
-- the largest single cost of every report: two thirds of summing a month's lines. Prices are written
-- to at most 4 decimals, so a price that is exactly the double of a 4-decimal number is taken as
-- that number (its trailing zeros dropped, as the printed form has them); any other value goes
-- through the cast as before. The result is the same numeric, to the scale. It reads its argument
-- three times, so the planner inlines it only over a plain column; and the lines' price column stays
-- the cast, which the pay statements' factor tests read several times (over this longer expression
-- they would run as function calls, 15 us a line).
SET client_min_messages = warning;

CREATE OR REPLACE FUNCTION accounts_dep.price_decimal(price double precision)
RETURNS numeric LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
  -- In this order: the first arm keeps the multiplication from overflowing (and takes NaN and the
  -- infinities, which compare above every number); a constant price is folded arm by arm as well.
  SELECT CASE WHEN abs(price) >= 1e11 THEN price::numeric
              WHEN round(price * 10000) / 10000 = price THEN trim_scale(round(price * 10000)::bigint * 0.0001)
              ELSE price::numeric END
$$;

CREATE OR REPLACE FUNCTION accounts_dep.piece_amount(pieces numeric, defects integer, price double precision)
RETURNS numeric LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
  SELECT (pieces - defects) * accounts_dep.price_decimal(price)
$$;

DROP FUNCTION IF EXISTS accounts_dep.pay_lines(date, date, bigint[], bigint[], boolean, boolean);
DROP FUNCTION IF EXISTS accounts_dep.record_lines(date, date, bigint[], bigint[], boolean);

-- A period's record lines (kind 1) as the pay lines give them without list prices and factors, and
-- the price as written (a double), which the factor tests compare: read from the decimal instead,
-- each of their readings was a cast through text and back.
CREATE OR REPLACE FUNCTION accounts_dep.record_lines(first_day date, after_day date, workers bigint[],
                                                     products bigint[], with_unnamed boolean)
RETURNS TABLE (w_id bigint, d date, paid_in date, kind integer, line_id bigint, product bigint,
               operation bigint, work_type numeric, nom numeric, shift integer, night integer,
               pieces numeric, defects integer, good numeric, hours integer, colour integer, accepted text,
               bonus double precision, list_price numeric, f_day double precision, f_shift double precision,
               price numeric, amount numeric, kopecks numeric, origin date, written double precision)
LANGUAGE sql STABLE PARALLEL SAFE AS $$
  SELECT s.w_id::bigint, s.data, date_trunc('month', s.data)::date, 1, s.id::bigint, s.i_id::bigint,
         s.o_id::bigint, NULL::numeric, NULL::numeric, s.smena::integer, 0, s.kol_vo, s.brak::integer,
         s.kol_vo - s.brak, coalesce(s.time, 0), s.color, s.ok, s.prize, NULL::numeric,
         NULL::double precision, NULL::double precision, s.cena::numeric,
         accounts_dep.piece_amount(s.kol_vo, s.brak, s.cena),
         accounts_dep.kopecks(accounts_dep.piece_amount(s.kol_vo, s.brak, s.cena)), NULL::date, s.cena
    FROM accounts_dep.smena s
   WHERE s.data >= first_day AND s.data < after_day
     AND (workers IS NULL OR s.w_id = ANY(workers) OR (with_unnamed AND s.w_id IS NULL))
     AND (products IS NULL OR s.i_id = ANY(products))
$$;

-- Every money line of a period: records (kind 1), household work (2), average piece work (3), back
-- pay (4) and the members' shares of brigade jobs (5), as they were, with the worker and the hours
-- as whole numbers. The record lines come in one of two branches, the other dropped by the planner
-- when with_prices is written as a constant: the lean one without the price joins (every report),
-- or the one with them (the pay statements).
CREATE OR REPLACE FUNCTION accounts_dep.pay_lines(first_day date, after_day date, workers bigint[] DEFAULT NULL,
                                                  products bigint[] DEFAULT NULL, with_unnamed boolean DEFAULT false,
                                                  with_prices boolean DEFAULT false)
RETURNS TABLE (w_id bigint, d date, paid_in date, kind integer, line_id bigint, product bigint,
               operation bigint, work_type numeric, nom numeric, shift integer, night integer,
               pieces numeric, defects integer, good numeric, hours integer, colour integer, accepted text,
               bonus double precision, list_price numeric, f_day double precision, f_shift double precision,
               price numeric, amount numeric, kopecks numeric, origin date)
LANGUAGE sql STABLE PARALLEL SAFE AS $$
  SELECT r.w_id, r.d, r.paid_in, r.kind, r.line_id, r.product, r.operation, r.work_type, r.nom, r.shift,
         r.night, r.pieces, r.defects, r.good, r.hours, r.colour, r.accepted, r.bonus, r.list_price, r.f_day,
         r.f_shift, r.price, r.amount, r.kopecks, r.origin
    FROM accounts_dep.record_lines(first_day, after_day, workers, products, with_unnamed) r
   WHERE NOT with_prices
  UNION ALL
  -- A record's factors: whether it took the day-off price is told by the list price of its date,
  -- or by the factor noted when its back pay was computed; a price matching neither leaves the
  -- calendar to tell, and its list price is then its price divided by its factors.
  SELECT r.w_id, r.d, r.paid_in, r.kind, r.line_id, r.product, r.operation, r.work_type, r.nom, r.shift,
         r.night, r.pieces, r.defects, r.good, r.hours, r.colour, r.accepted, r.bonus,
         CASE WHEN accounts_dep.price_tolerated(r.written, accounts_dep.record_price(lp.price, day_off.taken, r.shift))
              THEN round(lp.price::numeric, 4)
              ELSE round(r.price / (accounts_dep.day_off_factor(day_off.taken) * accounts_dep.shift_factor(r.shift))::numeric, 4) END,
         accounts_dep.day_off_factor(day_off.taken), accounts_dep.shift_factor(r.shift),
         r.price, r.amount, r.kopecks, r.origin
    FROM accounts_dep.record_lines(first_day, after_day, workers, products, with_unnamed) r
    LEFT JOIN accounts_dep.list_price_span lp
      ON lp.o_id = r.operation AND lp.valid_from <= r.d AND r.d < lp.valid_to
    LEFT JOIN accounts_dep.back_pay_day_off bd ON bd.record_id = r.line_id
    CROSS JOIN LATERAL (SELECT coalesce(bd.day_off, accounts_dep.taken_day_off(r.written, lp.price, r.shift),
                                        extract(isodow FROM r.d) >= 6) AS taken) day_off
   WHERE with_prices
  UNION ALL
  SELECT f.id_p::bigint, f.d_date, date_trunc('month', f.d_date)::date,
         CASE WHEN f.id_o = accounts_dep.household_work() THEN 2 ELSE 3 END, f.id::bigint, NULL::bigint,
         NULL::bigint, f.id_o, f.id_nom, NULL::integer, f.i_night, NULL::numeric, NULL::integer, NULL::numeric,
         coalesce(f.cnt, 0), NULL::integer, NULL::text, NULL::double precision,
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
  SELECT b.w_id::bigint, b.paid_in, b.paid_in, 4, b.id, b.i_id::bigint, b.o_id::bigint, NULL::numeric, NULL::numeric,
         NULL::integer, 0, NULL::numeric, NULL::integer, NULL::numeric, 0, NULL::integer, NULL::text,
         NULL::double precision, NULL::numeric, NULL::double precision, NULL::double precision, NULL::numeric,
         b.amount, accounts_dep.kopecks(b.amount), b.origin
    FROM accounts_dep.back_pay b
   WHERE b.paid_in >= first_day AND b.paid_in < after_day AND b.status IN ('due', 'approved')
     AND (workers IS NULL OR b.w_id = ANY(workers::numeric[]))
     AND products IS NULL
  UNION ALL
  SELECT sh.w_id::bigint, j.data, date_trunc('month', j.data)::date, 5, j.id, j.i_id::bigint, j.o_id::bigint,
         NULL::numeric, NULL::numeric, j.smena, 0, sh.pieces, NULL::integer, sh.good, sh.hours, j.color,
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

REVOKE ALL ON FUNCTION accounts_dep.price_decimal(double precision),
  accounts_dep.record_lines(date, date, bigint[], bigint[], boolean),
  accounts_dep.pay_lines(date, date, bigint[], bigint[], boolean, boolean) FROM PUBLIC;
-- Inlined into the caller's statement, these are checked against the caller's rights.
GRANT EXECUTE ON FUNCTION accounts_dep.price_decimal(double precision),
  accounts_dep.record_lines(date, date, bigint[], bigint[], boolean),
  accounts_dep.pay_lines(date, date, bigint[], bigint[], boolean, boolean)
  TO piecework_reader, piecework_foreman, piecework_warehouse, piecework_admin;
