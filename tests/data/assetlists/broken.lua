-- Lists that fail while they load.
broken = { "images/icons/", true, "sounds/" }

loop = { "images/icons/a" }
loop[2] = loop

notatable = 5
