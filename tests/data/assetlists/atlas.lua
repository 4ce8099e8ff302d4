-- Atlas groups made with AsAtlas, named, unnamed, nested and empty.
named = { AsAtlas { name = "menu", "images/menu/" } }

unnamed = { AsAtlas { "images/menu/" } }

nested = {
    AsAtlas {
        name = "outer",
        AsAtlas { name = "inner", "images/menu/bg" },
        "images/icons/",
    },
    "sounds/",
}

anim = { AsAtlas { name = "anim", "images/anim/" } }

emptyfirst = {
    AsAtlas { name = "nothing", "images/none/" },
    AsAtlas { "images/icons/" },
}
