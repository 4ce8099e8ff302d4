-- A string.gsub callback that calls string.gsub again, without end.
local function again(text)
    return (string.gsub(text, ".", again))
end
return again("x")
