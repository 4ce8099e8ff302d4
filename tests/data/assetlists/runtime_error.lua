-- Collects, then fails.
AddTree("images/icons/")
error("list script failed")
