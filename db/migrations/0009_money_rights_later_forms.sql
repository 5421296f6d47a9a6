-- before: 0008
-- The money-rights migration took two later changes after databases had applied it: the owner's
-- account is left out of the checked and derived writes (accounts_dep.is_owner), and a timesheet
-- row whose day cells did not change is not derived again. A database that applied its first
-- forms gets them here; on one that has them this changes nothing. It runs before 0008 where
-- both are missing: 0008 relies on accounts_dep.is_owner.
SET client_min_messages = warning;

CREATE OR REPLACE FUNCTION accounts_dep.is_owner() RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
  SELECT EXISTS (SELECT 1 FROM pg_namespace n JOIN pg_roles r ON r.oid = n.nspowner
                  WHERE n.nspname = 'accounts_dep' AND r.rolname = session_user)
$$;
REVOKE ALL ON FUNCTION accounts_dep.is_owner() FROM PUBLIC;

CREATE OR REPLACE FUNCTION accounts_dep.restricted_writer() RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
  SELECT NOT pg_has_role(session_user, 'piecework_admin', 'member')
     AND NOT accounts_dep.is_owner()
     AND (pg_has_role(session_user, 'piecework_foreman', 'member')
          OR pg_has_role(session_user, 'piecework_warehouse', 'member')
          OR pg_has_role(session_user, 'piecework_reader', 'member'))
$$;

CREATE OR REPLACE FUNCTION accounts_dep.program_writer() RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
  SELECT NOT coalesce((SELECT rolsuper FROM pg_roles WHERE rolname = session_user), false)
     AND NOT accounts_dep.is_owner()
     AND (pg_has_role(session_user, 'piecework_admin', 'member')
          OR pg_has_role(session_user, 'piecework_foreman', 'member')
          OR pg_has_role(session_user, 'piecework_warehouse', 'member')
          OR pg_has_role(session_user, 'piecework_reader', 'member'))
$$;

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
