-- Plain masks: folders, exclusions, prefixes and animation descriptions.
menu = {
    "images/menu/",
    "-images/menu/old/*",
}

prefix = { "images/menu/bg" }

anims = { "Images/Anim/*" }

mixed = { "sounds/", { "data/" }, "images/icons/a" }
