-- The list functions called directly while the script runs.
Add("images/menu/*")
ExcludeTree("images/menu/bg")
AddTree("IMAGES/ICONS")
Exclude("images/icons/b")
_StartAtlas("open")
Add("sounds/")
