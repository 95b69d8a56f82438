-- Constants of the element binding, run after "lua/iup/iuplua.lua" with
-- table iup as the global table: iup.DEFAULT and the others.

-- What a callback returns to the user interface.
IGNORE = -1     -- the event is consumed: nothing else handles it
DEFAULT = -2    -- the element does what it does by default
CLOSE = -3      -- the dialog that holds the element closes
CONTINUE = -4   -- the event goes on to the element's parent
