-- A short pause before the location loads again (its restart): the reload window asks for
-- OhModeReloadLocation from its third tick on, until the location takes its place; meanwhile a line says
-- that the location starts again.

function OhModeReloadLocation()
    if gHoReloading then
        return
    end
    gHoReloading = true
    ReplacementScreens("SwapToModal('scripts/ho_mod/" .. ho_id_current_location .. "');", true)
end

MakeDialog {
    GHOReloadWindow { name = "ho_reload", x = 0, y = 0, w = 1024, h = 768 },
    Text {
        name = "ho_reload_text", x = 0, y = 360, w = 1024, h = 48, label = "ho_reload_location",
        flags = kHAlignCenter, font = { "__DEFAULT", 26, Color(255, 236, 190) },
    },
}
