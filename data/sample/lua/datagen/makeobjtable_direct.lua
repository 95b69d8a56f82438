-- Object tables of the sample data, run at start-up before the main script.
-- The sample defines no object types; the client needs none to run.
ObjectTablesLoaded = true
