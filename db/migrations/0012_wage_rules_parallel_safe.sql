-- The wage rules' functions of migration 0010 are safe in parallel: the planner decides on parallel
-- workers before it inlines a function, so an unmarked one took them from the year's worker
-- reports. (The pay lines of migration 0011 are marked where they are made.)
SET client_min_messages = warning;

ALTER FUNCTION accounts_dep.household_work() PARALLEL SAFE;
ALTER FUNCTION accounts_dep.average_piece_work() PARALLEL SAFE;
ALTER FUNCTION accounts_dep.day_off_factor(boolean) PARALLEL SAFE;
ALTER FUNCTION accounts_dep.shift_factor(integer) PARALLEL SAFE;
ALTER FUNCTION accounts_dep.night_factor(integer) PARALLEL SAFE;
ALTER FUNCTION accounts_dep.record_price(double precision, boolean, integer) PARALLEL SAFE;
ALTER FUNCTION accounts_dep.price_tolerated(double precision, double precision) PARALLEL SAFE;
ALTER FUNCTION accounts_dep.household_price(double precision, integer, integer) PARALLEL SAFE;
ALTER FUNCTION accounts_dep.piece_amount(numeric, integer, double precision) PARALLEL SAFE;
ALTER FUNCTION accounts_dep.entry_amount(integer, numeric) PARALLEL SAFE;
ALTER FUNCTION accounts_dep.kopecks(numeric) PARALLEL SAFE;
ALTER FUNCTION accounts_dep.day_cell_hours(date, date, bigint) PARALLEL SAFE;
