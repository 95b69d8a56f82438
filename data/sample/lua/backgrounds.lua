-- Sector backdrops of the sample data: none yet.
return {}
