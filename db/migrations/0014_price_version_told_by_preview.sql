-- A price version says what it did by the preview's own statement, run before the version changes
-- what it reads, instead of a copy of that statement summing the same rows afterwards: the two
-- could only drift apart.
SET client_min_messages = warning;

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

  -- What it does is what the preview says, told before the version changes what it reads.
  RETURN QUERY SELECT * FROM accounts_dep.price_version_preview(norm, from_day, new_price);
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
END $$;
