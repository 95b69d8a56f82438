-- The Lua half of the element binding, run once when the binding opens,
-- with table iup as the global table: every name defined here becomes a
-- field of iup.
--
-- Script-level elements. Each element kind's script (lua/iup/<stem>.lua)
-- defines its class with DefineElement; scripts then build elements from
-- tables:
--
--   local dlg = iup.dialog{
--     iup.vbox{
--       iup.label{title = "Leave the station?"},
--       iup.button{title = "Undock", action = function(self) return iup.CLOSE end},
--     },
--     title = "Docking",
--   }
--   dlg:show()
--
-- An object is a table whose metatable is its class; obj.handle is the
-- element (an iup handle). In the constructor table and on the object
-- later:
--   * a field named after one of the class's callbacks ("action", "k_any",
--     "dragover_cb" ...) holds a function; setting it points the element's
--     callback attribute (ACTION ...) at the stub "<stem>_<callback>", and
--     nil clears it;
--   * a string or number field is an attribute (name upper-cased: title
--     sets TITLE); an element object as the value is registered under a
--     name and the attribute holds that name (a dialog's menu, a button's
--     image);
--   * array items are the children (the one child of a dialog, frame,
--     radio or sbox; the items of boxes, menus, tabs and cboxes);
--   * reading a field gives a method, a callback, else the attribute value.
-- iup.iupSetTable ties the object to its element, so every callback of the
-- element arrives here as callbackhandler(name, object, ...).

-- Every callback of an element arrives here: the callback's Lua name, the
-- element's object and the callback's arguments. The object's function of
-- that name answers it as object:name(...); what it returns is the
-- callback's result (a number, or nil for the default).
function callbackhandler(name, object, ...)
  if type(object) ~= "table" then
    return nil
  end
  -- Element objects keep their callbacks in one table: read it directly
  -- rather than through the object's field lookup.
  local callbacks = rawget(object, "_callbacks")
  local method
  if callbacks then
    method = callbacks[name]
  else
    method = object[name]
  end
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

-- The classes by kind ("button", "dialog" ...).
elementclasses = {}

-- The object of an element (nil when it has none).
function GetObject(handle)
  if IsValid(handle) then
    return iupGetTable(handle)
  end
  return nil
end

-- The handle of an element object (a handle stays itself).
function ElementHandle(value)
  if type(value) == "table" then
    return rawget(value, "handle")
  end
  return value
end

-- The children of a constructor table as handles, in order.
function ChildHandles(t)
  local handles = {}
  for i = 1, #t do
    handles[i] = ElementHandle(t[i])
  end
  return handles
end

-- Methods every element has.
local methods = {}

function methods:show() return Show(self.handle) end
function methods:showxy(x, y) return ShowXY(self.handle, x or 0, y or 0) end
function methods:hide() return Hide(self.handle) end
function methods:popup(x, y) return Popup(self.handle, x or 0, y or 0) end
function methods:map() return Map(self.handle) end
function methods:refresh() return Refresh(self.handle) end
function methods:destroy() return Destroy(self.handle) end
function methods:detach() return Detach(self.handle) end
function methods:setfocus() return SetFocus(self.handle) end
function methods:getattribute(name) return GetAttribute(self.handle, name) end
function methods:setattribute(name, value) return SetAttribute(self.handle, name, value) end

-- Appends an element object (or handle) as the last child.
function methods:append(child)
  return Append(self.handle, ElementHandle(child))
end

local namecount = 0

-- The name an element is known by in attributes that name elements.
local function elementname(object)
  local h = object.handle
  local name = GetName(h)
  if not name then
    namecount = namecount + 1
    name = "_iuplua_element_" .. namecount
    SetHandle(name, h)
  end
  return name
end

local function objectindex(object, key)
  local class = getmetatable(object)
  local method = class.methods[key]
  if method ~= nil then
    return method
  end
  if class.callbacks[key] then
    return rawget(object, "_callbacks")[key]
  end
  if type(key) == "string" then
    local h = rawget(object, "handle")
    if IsValid(h) then
      return GetAttribute(h, string.upper(key))
    end
  end
  return nil
end

local function objectnewindex(object, key, value)
  local class = getmetatable(object)
  local h = rawget(object, "handle")
  if type(key) ~= "string" or class.methods[key] ~= nil then
    rawset(object, key, value)
  elseif class.callbacks[key] then
    if value ~= nil and type(value) ~= "function" then
      error("callback " .. key .. " must be a function", 2)
    end
    rawget(object, "_callbacks")[key] = value
    SetAttribute(h, string.upper(key), value and (class.stem .. "_" .. key) or nil)
  elseif value == nil or type(value) == "string" or type(value) == "number" then
    SetAttribute(h, string.upper(key), value)
  elseif type(value) == "table" and rawget(value, "handle") then
    SetAttribute(h, string.upper(key), elementname(value))
  else
    rawset(object, key, value)
  end
end

-- Defines the class of an element kind and its constructor iup.<kind>.
--   def.stem       the library's stem: the stub names' prefix
--   def.callbacks  the Lua names of the callbacks the kind raises
--   def.create     function (t) -> handle; makes the element from the
--                  constructor table (default: the native constructor
--                  without arguments)
--   def.native     the native constructor (iup.Button ...)
--   def.children   "append": array items are appended as children;
--                  otherwise create takes what it needs of them
--   def.fields     names create consumes, not set as attributes
--   def.init       function (object, t) run last, for what the kind
--                  needs besides its fields
function DefineElement(kind, def)
  local class = {
    kind = kind,
    stem = def.stem or kind,
    callbacks = {},
    methods = setmetatable(def.methods or {}, {__index = methods}),
    __index = objectindex,
    __newindex = objectnewindex,
  }
  for _, name in ipairs(def.callbacks or {}) do
    class.callbacks[name] = true
  end
  local create = def.create or function() return def.native() end
  local fields = def.fields or {}
  elementclasses[kind] = class

  local function construct(t)
    t = t or {}
    local h = create(t)
    if h == nil then
      return nil
    end
    local object = setmetatable({handle = h, _callbacks = {}}, class)
    iupSetTable(h, object)
    if def.children == "append" then
      for i = 1, #t do
        Append(h, ElementHandle(t[i]))
      end
    end
    for key, value in pairs(t) do
      if type(key) == "string" and not fields[key] then
        object[key] = value
      end
    end
    if def.init then
      def.init(object, t)
    end
    return object
  end
  iup[kind] = construct
  return class
end
