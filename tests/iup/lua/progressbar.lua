-- A progress bar in a dialog: its size, the attributes it takes for its
-- widget, and a script's DATA that must not reach the widget.
local bar = iup.progressbar{rastersize = "120x16", minvalue = 0, maxvalue = 200, value = 50}
local dialog = iup.dialog{iup.vbox{bar}}
iup.Map(dialog.handle)

local x, y, w, h = test.rect(bar)
assert(w == 120 and h == 16, "the bar takes its raster size")

-- Every attribute is kept in the element's table as the script gave it.
bar.value = 150
bar.altvalue = 100
bar.type = "VERTICAL"
bar.type = "DIAGONAL"          -- not a type: the bar stays vertical
bar.mode = "TRINARY"
bar.uv = "0 0 0.5 1"
bar.segmented = "0.25 0 0.75 1"
bar.lowercolor = "255 128 0"
bar.uppercolor = "0 0 0 128"
bar.middletexture = "images/bar_middle.tga"
bar.middletexture = nil
assert(bar.value == "150" and bar.type == "DIAGONAL")

-- DATA reads as empty text until a script overwrites it; the bar goes on.
assert(bar.data == "")
bar.data = "mine"
bar.value = 10
assert(bar.value == "10")

dialog:destroy()
