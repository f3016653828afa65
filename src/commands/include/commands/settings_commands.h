#pragma once

namespace vantelo {

class Dispatcher;

// settings_file, load_settings and save_settings need nothing of the running shell.
void add_settings_commands(Dispatcher& dispatcher);

}  // namespace vantelo
