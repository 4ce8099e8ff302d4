-- A string doubled without end, until memory runs out.
local text = "x"
while true do
    text = text .. text
end
