-- The game's constants, read once by the game session when the preload screen creates it.

-- Raise it when saved games of an older version can no longer be read: older ones are then ignored.
glPROFILE_VERSION = 1

-- Milliseconds between a remark and the next task text.
delay_between_remark_and_task = 4000

-- Default volumes (0..100) of a new player profile. The names are crossed over: "DefMusicVolume" is
-- the sound effects' default and "DefSoundVolume" the music's.
DefMusicVolume = 60
DefSoundVolume = 50

-- Bitmap fonts loaded before the main menu.
preload_fonts = { "fonts/sans16.rxm" }

-- The colour of each goal line in the goal panel, as "red,green,blue,alpha" (0..255), in goal order.
goal_colors = { "255,220,120,255", "200,230,255,255", "180,255,180,255" }

-- The movie played once a run before the first main menu: its "videoName" (in assets/movies/, made by
-- tools/movie_make) and "minSkipTime", the milliseconds before a click skips it.
preMainMenuVideo = { videoName = "keeper", minSkipTime = 1000 }
