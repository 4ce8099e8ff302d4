-- One string of 2 GiB.
local text = string.rep("x", 2 ^ 31 - 512)
return #text
