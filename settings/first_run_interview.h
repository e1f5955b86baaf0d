#pragma once

// The first-run interview: four questions that fill the settings buffer
// when CONFIG.DAT does not exist yet. ESC at a number prompt ends the program.
void RunFirstRunInterview();
