-- The sector map of the sample system (system 0): the sector of the sample
-- world and its neighbours on the 16 x 16 grid. An item's id is its grid
-- cell, row x 16 + column, and its position that cell (x column, y row).
-- A map file returns the description and one more value.
local function sector(column, row, fields)
  fields.id = row * 16 + column
  fields.position = gvector(column, row, 0)
  return fields
end

return {
  {
    sector(7, 7, {desc = "Sample sector: the station and the fitted ship", color = gvector(0.2, 0.6, 1),
                  label = "Sample"}),
    sector(8, 7, {desc = "Asteroid field", color = gvector(0.6, 0.5, 0.3)}),
    sector(7, 8, {desc = "Beacon", color = gvector(0.3, 0.9, 0.4)}),
    sector(6, 6, {desc = "Mine field", color = gvector(0.9, 0.2, 0.2), faction = 2}),
  },
  {1, 2, 1, 3, 1, 4},
  fontsize = gvector(0.025, 0.0666667, 0),
}, 0
