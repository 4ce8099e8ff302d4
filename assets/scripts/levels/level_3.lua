-- The demo's third level: the keeper's house, reached through the door out of the puzzle room. Three
-- rooms: the living room (the television, the table with the remote and the telephone, the terrarium
-- the lizards ran from), the kitchen (the cooker, three herbs, the pipette and the hairnet) and the
-- library (the shelf ladder and its lever, the letter board, the key box, the desk drawer with its rusty
-- lock, and the safe on the top shelf). The news on channel 3 give the keeper's number; on the telephone
-- he asks for his lizards, caught with the hairnet and put back, which gives three keys; one of them
-- opens the key box, which holds the safe's key; the herbs put into the pot of vinegar and boiled give the
-- acid that eats the drawer's lock, the diary inside gives the code, the board says where the safe is
-- ("high"), the ladder reaches it, and the keeper's medal in the safe ends the game.
-- "screen_view --level=3 . library_scr" shows what can be clicked in the library.

-- Fireflies wait in the three rooms, one at a time.
level_hints = {
  fly_speed = 1.2, max_firefly_on_screen = 1, max_firefly_on_level = 1, addition_time = 1000,
  { screen_name = "lr_scr", state_count = 2 },
  { screen_name = "kitchen_scr", state_count = 2 },
  { screen_name = "library_scr", state_count = 2 },
}

-- What the saved game keeps besides the objects: the lizards caught, whether the keeper asked for them,
-- whether the hairnet's card was shown, whether the herbs are all found, how many are in the pot and
-- whether the diary was read.
level_data = { lizards_caught = 0, lizards_asked = 0, hairnet_shown = 0, herbs_found = 0, herbs_in_pot = 0,
               diary_read = 0 }

function LoadLevelData(name, value)
  level_data[name] = value
end

function OnStartGame()
  CPP_ShowScreen("lr_scr")
end

function GetSoundScheme()
  return "level_1"
end

-- A lizard clicked by hand: the first one shows the hairnet's card, the others only slip away.
function GetLizardState()
  if level_data.hairnet_shown == 1 then return 1 end
  return 0
end

function GetLizardCounter()
  return level_data.lizards_caught
end

-- The letter board on the library's wall lights up with its close-up.
local function LightLetterBoard()
  CPP_SetAnimState("letter_board", 0, "", "lit")
  CPP_SetShowOwnerScreenState("letter_board", "lit")
end

-- The letter board shows its letters lit once the diary has sent the player to it, and the board on the
-- wall behind its close-up with them.
function LetterBoardState()
  if level_data.diary_read ~= 1 then return "normal" end
  LightLetterBoard()
  return "lit"
end

-- The letter board's tiles, on the library's wall as in its close-up: the frames of the alphabet strips
-- that spell the word for the language played ("HIGH", in German "HOCH"), each lit five frames on.
local function WithBoardLetters(screen)
  screen.class = "GScreenWithLetters"
  screen.en_letter_frames = "2,3,1"
  screen.de_letter_frames = "2,4,0"
  screen.shift_to_ico = 5
  return screen
end

local function GoTo(from, to)
  CPP_DeleteNotTakenFirefly(from)
  CPP_ShowScreen(to)
  CPP_HideScreen(from)
end

local function Door(from, to)
  return { to_screen = to, mouse_enter_cursor = 7, action_type = 1, action = function() GoTo(from, to) end }
end

local function Opener(screen)
  return { to_screen = screen, mouse_enter_cursor = 8, action_type = 1,
           action = function() CPP_ShowScreen(screen) end }
end

-- Something only looked at: the pointer shows the glass over it, and a click says what it is.
local function LookAt(text)
  return { mouse_enter_cursor = 8, action_type = 1, action = function() CPP_ShowRemark(text) end }
end

-- A lizard under the dragged hairnet is caught; the terrarium stays empty until they are put back.
local function Lizard(name)
  return { class = "GLizardObj", action_type = 1, action = function()
    CPP_SetVisible(name, false)
    CPP_EnableObject(name, 3, false)
    level_data.lizards_caught = level_data.lizards_caught + 1
    if level_data.lizards_caught == 3 then
      -- The terrarium takes them once the keeper has asked for them (the goal's target); until then
      -- a click on it only wonders whose they are.
      CPP_EnableObject("lizards", 3, true)
      CPP_SetDisableText("lizards", "lev3_terrarium_not_asked")
      if level_data.lizards_asked == 1 then
        CPP_ShowRemark("lev3_remark_lizards_caught")
      else
        CPP_ShowRemark("lev3_remark_lizards_all")
      end
    end
  end }
end

-- A herb of the kitchen, listed in the find-items row once the cooking is the goal; before that a
-- click only says what it is.
local function Herb(name)
  return { class = "GActivePoint", disable = 1, disable_text = "lev3_herbs_not_yet", action_type = 1,
           action = function() CPP_TakeItem(name) end }
end

local herbs = { "herb_basil", "herb_mint", "herb_sage" }
find_items = { herbs = herbs }

screens = {
  lr_scr = {
    items = {
      door_kitchen = Door("lr_scr", "kitchen_scr"),
      door_library = Door("lr_scr", "library_scr"),
      table = Opener("lr_table"),
      -- Off, the television says where its remote is; on, a click gets the text below (snow until the
      -- news' channel is tuned, then the news).
      tv = { class = "GTV", mouse_enter_cursor = 8, disable_text = "lev3_tv_snow" },
      tv_news = { visible = false, disable = 3 },
      lizard_1 = Lizard("lizard_1"),
      lizard_2 = Lizard("lizard_2"),
      lizard_3 = Lizard("lizard_3"),
      lizards = { disable = 1, disable_text = "lev3_terrarium_empty", mouse_enter_cursor = 8, sub_items = 3 },
      -- A wrong key left in the key box's hole says how to get it back.
      chr_key_1 = { visible = false, disable = 3, mouse_enter_cursor = 8, disable_text = "lev3_key_stuck" },
      chr_key_2 = { visible = false, disable = 3, mouse_enter_cursor = 8, disable_text = "lev3_key_stuck" },
      chr_key_3 = { visible = false, disable = 3, mouse_enter_cursor = 8, disable_text = "lev3_key_stuck" },
    },
    active_zones = {
      tv_guide = { text = "lev3_zone_tv_guide", arrow_x = 810, arrow_y = 330, text_delta_x = -60,
                   text_delta_y = -166, angle = 0, action_type = 1,
                   action = function() CPP_ShowRemark("lev3_zone_tv_guide") end },
    },
    small_screens = {
      lr_table = {
        items = {
          lr_pult = Opener("pult_scr"),
          telephon = Opener("telephon_scr"),
        },
      },
      pult_scr = { class = "GPult", channel = 3, open_items_panel = 0 },
      telephon_scr = { class = "GTelephon", pressed_sequence = "4,2,7", open_items_panel = 0 },
      -- Told of success by the first lizard clicked by hand: the card shows how to catch them.
      hairnet_scr = { action_type = 102, action = function()
        level_data.hairnet_shown = 1
        CPP_ShowScreen("hairnet_scr")
      end },
    },
  },
  kitchen_scr = {
    items = {
      door_back = Door("kitchen_scr", "lr_scr"),
      cooker = Opener("cooker_scr"),
      herb_basil = Herb("herb_basil"),
      herb_mint = Herb("herb_mint"),
      herb_sage = Herb("herb_sage"),
      net = { class = "GLizardNet", action_type = 1, action = function() CPP_TakeAsItem("net") end },
      pipette = { class = "GAcidPipette", empty_state = "empty", full_state = "full", action_type = 1,
                  action = function() CPP_TakeAsItem("pipette") end },
    },
    small_screens = {
      cooker_scr = {
        class = "GKitchenCooker",
        items = {
          -- The knob lights the flame once the herbs are in the pot.
          cooker_knob = { disable = 1, disable_text = "lev3_cooker_nothing", mouse_enter_cursor = 8,
                          action_type = 1, action = function()
                            CPP_SetAnimState("cooker_knob", 0, "", "on")
                            CPP_SetShowOwnerScreenState("cooker_knob", "on")
                            CPP_EnableObject("cooker_knob", 1, false)
                            CPP_SetDisableText("cooker_knob", "lev3_cooker_lit")
                            CPP_SendMessageScreen("cooker_scr", 1)
                          end },
          -- The pot of vinegar: once boiled with the herbs, it fills the pipette, and boils on.
          pot = { class = "GAcceptorAcidPipette", is_acid_source = true, empty_state = "empty",
                  full_state = "full", recharge_state = "full", acid_portion = 1, mouse_enter_cursor = 8,
                  disable_text = "lev3_pot", action_type = 2,
                  action = function()
                    -- The filled pipette goes back into the inventory, to be carried to the lock.
                    CPP_TakeAsItem("pipette")
                    CPP_SetDisableText("pot", "lev3_pot_boiling")
                    CPP_ShowRemark("lev3_remark_pipette_full")
                  end },
          -- The herbs go into the vinegar one by one, over the pot until all three are in; then the
          -- knob may light the flame.
          pot_herbs = { accept_drag = "herb_basil,herb_mint,herb_sage", disable = 1, disable_text = "lev3_pot",
                        mouse_enter_cursor = 8, action_type = 2, action = function()
            local herb = CPP_GetLastAcceptID("pot_herbs")
            CPP_DeleteFromItems(herb)
            CPP_SetVisible(herb, false)
            level_data.herbs_in_pot = level_data.herbs_in_pot + 1
            local state = "herbs_" .. level_data.herbs_in_pot
            CPP_SetAnimState("pot_herbs", 0, "", state)
            CPP_SetShowOwnerScreenState("pot_herbs", state)
            -- The pot on the kitchen's cooker shows them too.
            CPP_SetAnimState("cooker", 0, "", state)
            CPP_SetShowOwnerScreenState("cooker", state)
            if level_data.herbs_in_pot < 3 then
              CPP_ShowRemark("lev3_remark_herb_in")
              return
            end
            CPP_EnableObject("pot_herbs", 3, false)
            CPP_EnableObject("cooker_knob", 1, true)
            CPP_SetDisableText("pot", "lev3_pot_herbs")
            CPP_ShowRemark("lev3_remark_herbs")
          end },
        },
      },
    },
  },
  library_scr = WithBoardLetters {
    items = {
      way_back = Door("library_scr", "lr_scr"),
      stairs = LookAt("lev3_look_ladder"),
      lever = Opener("stairs_pult_scr"),
      letter_board = Opener("letters_scr"),
      key_box_case = Opener("key_box_scr"),
      rusty_lock = { class = "GAcceptorAcidPipette", empty_state = "rusty", full_state = "rusty",
                     mouse_enter_cursor = 8, disable_text = "lev3_rusty_lock" },
      diary = { visible = false, disable = 3, to_screen = "diary_scr", mouse_enter_cursor = 8,
                action_type = 1, action = function() CPP_ShowScreen("diary_scr") end },
      safe = { disable = 1, disable_text = "lev3_safe_too_high", to_screen = "safe_scr",
               mouse_enter_cursor = 8, action_type = 1, action = function() CPP_ShowScreen("safe_scr") end },
    },
    small_screens = {
      stairs_pult_scr = { class = "GStairsPult", success_x = 3, success_y = 4, open_items_panel = 0 },
      letters_scr = WithBoardLetters { open_items_panel = 0, on_show_state_func_name = "LetterBoardState" },
      key_box_scr = {
        items = {
          key_box = { class = "GCHRHoleBox", right_key = "chr_key_2", mouse_enter_cursor = 8,
                      disable_text = "lev3_key_box_locked", action_type = 2, action = function() end },
          safe_key = { visible = false, disable = 3 },
        },
      },
      diary_scr = { class = "GBetaScreen", open_items_panel = 0, items = { code_safe = { visible = false } } },
      safe_scr = {
        class = "GSafe", pressed_sequence = "1,5,8",
        items = {
          safe_lock = { accept_drag = "safe_key,code_safe", mouse_enter_cursor = 8,
                        disable_text = "lev3_safe_lock", action_type = 2, action = function()
            local used = CPP_GetLastAcceptID("safe_lock")
            CPP_DeleteFromItems(used)
            CPP_SetVisible(used, false)
            if used == "safe_key" then
              CPP_SendMessageScreen("safe_scr", 1)
              CPP_SetAnimState("safe_scr", 1, "", "key_apply")
            else
              CPP_SendMessageScreen("safe_scr", 2)
              CPP_SetAnimState("safe_scr", 1, "", "code_apply")
            end
          end },
          medal = { visible = false, disable = 3 },
        },
      },
    },
  },
}

goals = {
  { targets = {
      tv_intro = { action_type = 200, action = function()
        CPP_ShowHintAndGoalText("lev3_remark_start", "lev3_goal_tv", "lev3_hint_tv", 0)
      end },
      pult_scr = { action_type = 102, action = function()
        CPP_SetVisible("tv_news", true)
        CPP_SetDisableText("tv", "lev3_remark_news")
        CPP_SendMessageScreen("telephon_scr", 1)
        CPP_ShowRemark("lev3_remark_news")
      end },
  } },
  { targets = {
      call_intro = { action_type = 200, action = function()
        CPP_ShowHintAndGoalText("", "lev3_goal_call", "lev3_hint_call", 0)
      end },
      telephon_scr = { action_type = 102, action = function()
        CPP_HideScreen("telephon_scr")
        CPP_HideScreen("lr_table")
        CPP_ShowRemark("lev3_remark_call")
      end },
  } },
  { targets = {
      lizards_intro = { action_type = 200, action = function()
        level_data.lizards_asked = 1
        CPP_ShowHintAndGoalText("", "lev3_goal_lizards", "lev3_hint_lizards", 0)
      end },
      -- Put back: only now the lizards show in the terrarium.
      lizards = { action_type = 1, action = function()
        CPP_SetAnimState("lizards", 0, "", "home")
        CPP_SetShowOwnerScreenState("lizards", "home")
        CPP_EnableObject("lizards", 1, false)
        CPP_SetDisableText("lizards", "lev3_terrarium_home")
        for key = 1, 3 do
          local name = "chr_key_" .. key
          CPP_SetVisible(name, true)
          CPP_EnableObject(name, 3, true)
          CPP_TakeAsItem(name)
        end
        CPP_ShowRemark("lev3_remark_keys")
      end },
  } },
  { targets = {
      key_box_intro = { action_type = 200, action = function()
        CPP_ShowHintAndGoalText("", "lev3_goal_key_box", "lev3_hint_key_box", 0)
      end },
      -- Open in its close-up, and on the library's wall with the safe's key in it.
      key_box_scr = { action_type = 102, action = function()
        CPP_SetAnimState("key_box_case", 0, "", "open")
        CPP_SetShowOwnerScreenState("key_box_case", "open")
        CPP_DeleteFromItems("chr_key_1")
        CPP_DeleteFromItems("chr_key_3")
        CPP_SetDisableText("key_box", "lev3_key_box_open")
        CPP_SetVisible("safe_key", true)
        CPP_EnableObject("safe_key", 3, true)
        CPP_ShowRemark("lev3_remark_box_open")
      end },
      -- The box, opened for good, answers again once its key is taken out.
      safe_key = { action_type = 1, action = function()
        CPP_SetAnimState("key_box_case", 0, "", "empty")
        CPP_SetShowOwnerScreenState("key_box_case", "empty")
        CPP_TakeAsItem("safe_key")
        CPP_EnableObject("key_box", 2, true)
      end },
  } },
  { targets = {
      cook_intro = { action_type = 200, action = function()
        CPP_ShowHintAndGoalText("", "lev3_goal_drawer", "lev3_hint_drawer", 0)
        for _, herb in ipairs(herbs) do CPP_EnableObject(herb, 1, true) end
        CPP_SetDisableText("cooker_knob", "lev3_cooker_no_herbs")
        CPP_AddFindItems(herbs)
      end },
      -- Found, the herbs wait in the inventory to be put into the pot.
      herbs = { action_type = 201, action = function()
        level_data.herbs_found = 1
        CPP_SetDisableText("cooker_knob", "lev3_cooker_herbs_out")
        CPP_ShowRemark("lev3_remark_herbs_found")
      end },
      -- The flame boils the pot, in its close-up and on the kitchen's cooker.
      cooker_scr = { action_type = 102, action = function()
        CPP_SendMessageObject("pot", 1)
        CPP_SetDisableText("pot", "lev3_remark_vinegar")
        CPP_SetVisible("pot_herbs", false)
        CPP_SetAnimState("cooker", 0, "", "lit")
        CPP_SetShowOwnerScreenState("cooker", "lit")
        CPP_ShowRemark("lev3_remark_vinegar")
      end },
      rusty_lock = { action_type = 2, action = function()
        CPP_SetAnimState("rusty_lock", 0, "", "gone")
        CPP_SetShowOwnerScreenState("rusty_lock", "gone")
        CPP_EnableObject("rusty_lock", 3, false)
        CPP_SetVisible("rusty_lock", false)
        CPP_SetVisible("pipette", false)
        CPP_SetVisible("diary", true)
        CPP_EnableObject("diary", 3, true)
        CPP_ShowRemark("lev3_remark_drawer_open")
      end },
  } },
  { targets = {
      diary_intro = { action_type = 200, action = function()
        CPP_ShowHintAndGoalText("", "lev3_goal_diary", "lev3_hint_diary", 0)
      end },
      -- The page torn out, the letter board on the library's wall lights up.
      diary_scr = { action_type = 102, action = function()
        level_data.diary_read = 1
        LightLetterBoard()
        CPP_SetVisible("code_safe", true)
        CPP_TakeAsItem("code_safe")
        CPP_HideScreen("diary_scr")
        CPP_ShowRemark("lev3_remark_diary")
      end },
  } },
  { targets = {
      ladder_intro = { action_type = 200, action = function()
        CPP_ShowHintAndGoalText("", "lev3_goal_ladder", "lev3_hint_ladder", 0)
      end },
      stairs_pult_scr = { action_type = 102, action = function()
        CPP_EnableObject("safe", 1, true)
        CPP_EnableObject("lever", 1, false)
        CPP_SetDisableText("lever", "lev3_remark_ladder")
        CPP_ShowRemark("lev3_remark_ladder")
      end },
  } },
  { targets = {
      safe_intro = { action_type = 200, action = function()
        CPP_ShowHintAndGoalText("", "lev3_goal_safe", "lev3_hint_safe", 0)
      end },
      -- Open in its close-up, and on the top shelf with the medal in it.
      safe_scr = { action_type = 102, action = function()
        CPP_SendMessageScreen("safe_scr", 4)
        CPP_SetAnimState("safe_scr", 1, "", "show_as_open")
        CPP_SetAnimState("safe", 0, "", "open")
        CPP_SetShowOwnerScreenState("safe", "open")
        CPP_SetVisible("medal", true)
        CPP_EnableObject("medal", 3, true)
        CPP_ShowRemark("lev3_remark_safe_open")
      end },
  } },
  { targets = {
      medal_intro = { action_type = 200, action = function()
        CPP_ShowHintAndGoalText("", "lev3_goal_medal", "lev3_hint_medal", 0)
      end },
      medal = { action_type = 1, action = function()
        CPP_TakeAsItem("medal")
        CPP_LoadNextLevel()
      end },
  } },
}
