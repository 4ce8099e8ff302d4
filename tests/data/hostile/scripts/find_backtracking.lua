-- A pattern whose matching backtracks without end in practice; it runs inside one C function.
return string.find(string.rep("a", 100000), ".-.-.-.-.-.-.-.-b")
