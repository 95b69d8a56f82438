-- Ship colours of the sample data, in sRGB, indexed from 0 by a ship's
-- colour number. The client runs this file with nothing but the gvector
-- constructor in reach.
ShipPalette = {
  gvector(1.00, 1.00, 1.00),   -- 0 white
  gvector(0.80, 0.12, 0.10),   -- 1 red
  gvector(0.15, 0.45, 0.85),   -- 2 blue
  gvector(0.20, 0.70, 0.25),   -- 3 green
  gvector(0.95, 0.75, 0.15),   -- 4 yellow
  gvector(0.55, 0.25, 0.75),   -- 5 purple
  gvector(0.95, 0.50, 0.10),   -- 6 orange
  gvector(0.40, 0.40, 0.45),   -- 7 grey
}
