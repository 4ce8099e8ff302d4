-- The asset-list vocabulary. A list is a table whose array part holds masks (strings), nested
-- lists (tables) and functions (AsAtlas makes those). The loader registers the functions this
-- builds on: _AddFiles, GetNextFile, _StartAtlas, _EndAtlas, SetFlags and Start.

-- Adds (or with exclude, removes) every file whose name begins with path. Each name found is
-- handed to _AddFiles on its own so that the loader applies its flags per name.
function DoAddFiles(path, exclude, recursive)
    file = ""
    while true do
        file = GetNextFile(path, file, recursive)
        if string.len(file) <= 0 then
            break
        end
        _AddFiles(file, exclude, false)
    end
end

-- A trailing "*" is only decoration: masks are prefixes anyway.
function CleanFiles(path)
    if string.sub(path, -1) == "*" then
        return string.sub(path, 1, -2)
    end
    return path
end

function Add(path)
    DoAddFiles(CleanFiles(path), false, false)
end

function AddTree(path)
    DoAddFiles(CleanFiles(path), false, true)
end

function Exclude(path)
    DoAddFiles(CleanFiles(path), true, false)
end

function ExcludeTree(path)
    DoAddFiles(CleanFiles(path), true, true)
end

-- Everything the list t names goes into one texture atlas, named t.name when it has one.
function AsAtlas(t)
    local name = t.name or ""
    return function()
        _StartAtlas(name)
        Load(t)
        _EndAtlas()
    end
end

-- A mask: "-" in front excludes, a trailing "*" is dropped, and the whole tree below counts.
function HandleMask(s)
    exclude = false
    if string.sub(s, 1, 1) == "-" then
        s = string.sub(s, 2)
        exclude = true
    end
    s = CleanFiles(s)
    DoAddFiles(s, exclude, true)
end

function Load(t)
    for _, element in ipairs(t) do
        local kind = type(element)
        if kind == "table" then
            Load(element)
        elseif kind == "function" then
            element()
        else
            HandleMask(element)
        end
    end
end
