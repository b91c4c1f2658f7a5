-- Captures the window under the mouse pointer and searches it for an image
-- (images/target.png of this game's folder) and for the red pixel nearest to
-- the capture's centre.
--
-- Start the script, then within three seconds move the pointer over the game's
-- window. Results are shown in Pickwell's window and printed to the console;
-- "Again" captures once more, "Stop" ends the script.
local target_image = "target.png"
local red = 0xFF0000FF -- colours are 0xRRGGBBAA

-- Runs frames for ms milliseconds, showing a line of text.
local function wait(ms, text)
  local start = lsGetTimer()
  while lsGetTimer() - start < ms do
    lsPrint(10, 10, 1, 0.7, 0.7, 0xFFFFFFFF, text)
    lsDoFrame()
    lsSleep(10)
  end
end

local function search()
  lsSetCaptureWindow() -- the window under the pointer
  srReadScreen() -- capture its whole inside
  local size = srGetWindowSize()
  local lines = {"Captured " .. size[0] .. " x " .. size[1]}
  -- Points are tables with the x at [0] and the y at [1].
  local p = srFindImage(target_image)
  if p then
    lines[#lines + 1] = "Image at " .. p[0] .. ", " .. p[1]
  else
    lines[#lines + 1] = "Image not found"
  end
  -- The nearest pixel within 1000 pixels whose colour is within an RGB
  -- distance of 100 of pure red.
  local q = srFindNearestPixel(red, size[0] // 2, size[1] // 2, true, false, 1000, 100, 0)
  if q then
    lines[#lines + 1] = "Red at " .. q[0] .. ", " .. q[1]
  else
    lines[#lines + 1] = "No red pixel"
  end
  for _, line in ipairs(lines) do
    lsPrintln("find.lua: " .. line)
  end
  return lines
end

function doit()
  wait(3000, "Point at the game's window...")
  local lines = search()
  while true do
    for i, line in ipairs(lines) do
      lsPrint(10, 10 + 25 * (i - 1), 1, 0.7, 0.7, 0xFFFFFFFF, line)
    end
    if lsButtonText(10, lsScreenY - 30, 1, 100, 0xFFFFFFFF, "Again") then
      wait(3000, "Point at the game's window...")
      lines = search()
    end
    if lsButtonText(lsScreenX - 110, 10, 1, 100, 0xFFFFFFFF, "Stop") then
      return
    end
    lsDoFrame()
    lsSleep(10)
  end
end
