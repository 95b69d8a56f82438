-- The Lua half of the element binding, run once when the binding opens,
-- with table iup as the global table: every name defined here becomes a
-- field of iup.
--
-- Every element callback arrives as callbackhandler(name, object, ...):
-- the callback's Lua name ("action", "k_any", ...), the element's Lua
-- object and the callback's arguments. The object answers it with its
-- method of that name, called as object:name(...); what the method returns
-- is the callback's result (a number, or nil for the default).

function callbackhandler(name, object, ...)
  if type(object) ~= "table" then
    return nil
  end
  local method = object[name]
  if type(method) ~= "function" then
    return nil
  end
  return method(object, ...)
end

-- Reports an error raised inside a callback or an element script: the
-- message and where it was raised go to the log. Returns nothing, so the
-- failed callback gives the default result.
function _ERRORMESSAGE(message)
  if type(message) ~= "string" then
    message = "(error with no message)"
  end
  print("lua error: " .. debug.traceback(message, 2))
end
