-- The Lua half of iup.List, run with table iup as the global table.
-- List: iup.list{"first", "second", action = function(self, text, item,
-- state) ... end} (items are set as the attributes "1", "2" ...).
DefineElement("list", {
  create = function(t)
    local h = List()
    for i = 1, #t do
      SetAttribute(h, tostring(i), t[i])
    end
    return h
  end,
  callbacks = {
    "action", "begindrag_cb", "caret_cb", "dragenter_cb", "dragleave_cb",
    "dragover_cb", "dragresult_cb", "drop_cb", "edit_cb", "getfocus_cb",
    "givefeedback_cb", "help_cb", "k_any", "killfocus_cb",
    "querycontinuedrag_cb",
  },
})
