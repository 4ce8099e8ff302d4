-- Options appended to the names below a prefix.
SetFlags("images/", "slow")
SetFlags("images/ui/", "alpha")

ui = { "images/ui/", "images/menu/bg.png" }

-- The names were stored with their options, so the plain names do not match.
excluded = { "images/ui/", "-images/ui/" }
