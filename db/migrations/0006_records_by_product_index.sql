-- The reports by products read a few products' records of a period at a time (the first page
-- without summing the whole period first): records found by product and date.
SET client_min_messages = warning;

CREATE INDEX IF NOT EXISTS smena_i_id_data ON accounts_dep.smena (i_id, data);
