-- The sample's small dialog: a text field, a list, tabs, two buttons and a
-- menu bar, each reporting what its callback saw through log(text). The
-- main script (qd/qd.lua) clicks and types through it with window events
-- of the headless render driver; the picture test shows the same dialog.
--
--   local ui = dofile("qd/uisample.lua").build(log)
--   ui.dialog:showxy(x, y)

local M = {}

function M.build(log)
  local ui = {}
  ui.text = iup.text{
    rastersize = "200x24",
    getfocus_cb = function(self)
      log("text has the focus")
    end,
    action = function(self, c, after)
      log(string.format("text got %d, reads %q", c, after or ""))
    end,
  }
  ui.list = iup.list{
    "Alpha", "Beta", "Gamma",
    rastersize = "200x72",
    action = function(self, text, item, state)
      log(string.format("list item %d %q state %d", item, text or "", state))
    end,
  }
  ui.tabs = iup.tabs{
    iup.label{title = "Cargo hold", tabtitle = "Cargo"},
    iup.label{title = "Crew quarters", tabtitle = "Crew"},
    rastersize = "200x60",
    tabchange_cb = function(self, new, old)
      log("tabs changed page")
    end,
  }
  ui.hello = iup.button{
    title = "Hello",
    rastersize = "90x28",
    action = function(self)
      log("button Hello pressed")
    end,
  }
  ui.ok = iup.button{
    title = "OK",
    rastersize = "90x28",
    action = function(self)
      log("button OK pressed: closing")
      return iup.CLOSE
    end,
  }
  ui.info = iup.item{
    title = "Info",
    action = function(self)
      log("menu Info chosen")
    end,
  }
  ui.menu = iup.menu{ui.info}
  ui.dialog = iup.dialog{
    iup.vbox{ui.text, ui.list, ui.tabs, iup.hbox{ui.hello, ui.ok, gap = "10"}, gap = "6", margin = "8x8"},
    title = "Sample",
    menu = ui.menu,
    rastersize = "240x300",
    hide_cb = function(self)
      log("dialog hidden")
    end,
  }
  return ui
end

-- The centre of an element (or a point at fractions fx, fy of it) in
-- user-interface pixels.
function M.point(element, fx, fy)
  local x, y = tonumber(element.x) or 0, tonumber(element.y) or 0
  local w, h = tonumber(element.w) or 0, tonumber(element.h) or 0
  return x + w * (fx or 0.5), y + h * (fy or 0.5)
end

return M
