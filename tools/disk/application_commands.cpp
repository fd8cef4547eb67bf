// apps: list and edit NR3.DAT, the network's application table.
#include <cstdio>

#include "disk_commands.hpp"
#include "host/host_path.hpp"
#include "lib/application_file.hpp"
#include "lib/names.hpp"
#include "lib/tool_error.hpp"

namespace quorvel::tools {

namespace {

// After an edit: the server does not see it until it reads NR3.DAT again.
void tell_about_running_server(const std::string& path, std::size_t entries) {
    // Printed after each successful add or remove, with the count left after the edit;
    // "application" takes no s only for exactly 1.
    std::printf(
        "%s: %zu application%s. A running server reads NR3.DAT only when it starts or "
        "when A: is chosen again: restart the server or browse A: again.\n",
        path.c_str(), entries, entries == 1 ? "" : "s");
}

// An entry index: a number from 0.
std::string check_index(const std::string& text) {
    // CLI11 treats an empty result as valid. "12" passes, while "", "-1" and "1e3" fail. The limit
    // of 9 digits keeps the value at most 999999999.
    const bool digits = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
    if (!digits || text.size() > 9) {
        return "'" + text +
               "': an entry index is a number from 0 (the first column of "
               "quorvel-disk apps NR3DAT)";
    }
    return "";
}

}  // namespace

void register_application_commands(CLI::App& app) {
    auto* apps = app.add_subcommand(
        "apps",
        "List the applications of NR3.DAT, or add or remove one (the file is replaced "
        "atomically)");
    // The option storage is shared so it outlives this function: CLI11 writes into it during
    // parsing, and the callbacks hold copies of the pointers.
    auto path = std::make_shared<std::string>();
    apps->add_option("NR3DAT", *path, "the application table file, e.g. a/NR3.DAT")->required();
    // Bare apps lists the table; at most one of add or remove may follow.
    apps->require_subcommand(0, 1);

    auto* add = apps->add_subcommand(
        "add", "Append an application (creates NR3.DAT if missing; at most 63 entries)");
    auto signature = std::make_shared<std::string>();
    auto boot_file = std::make_shared<std::string>();
    add->add_option("SIGNATURE", *signature, "text (up to 32 characters) or hex: and 64 digits")
        ->required();
    add->add_option("BOOTFILE", *boot_file, "the file a booting station loads, A:NAME.EXT")
        ->required();
    add->callback([path, signature, boot_file] {
        // Both arguments are parsed before the file is touched, so bad input leaves NR3.DAT as it
        // was.
        const Signature bytes = parse_signature(*signature);
        const DiskName file = parse_disk_name(*boot_file);
        std::size_t entries = 0;
        // add passes true, matching its help text "creates NR3.DAT if missing"; remove and the
        // listing pass false.
        edit_application_file(host_path(*path), true, [&](ApplicationFile& table) {
            table.add(bytes, file);
            // The count is taken inside the edit so the message reports the table as it was
            // written.
            entries = table.entries.size();
        });
        tell_about_running_server(*path, entries);
    });

    auto* remove = apps->add_subcommand("remove", "Remove the entry of that index");
    auto index = std::make_shared<std::size_t>(0);
    // check_index runs on the argument's text before CLI11 converts it to a number.
    remove->add_option("INDEX", *index, "entry index, from 0")->required()->check(check_index);
    remove->callback([path, index] {
        std::size_t entries = 0;
        edit_application_file(host_path(*path), false, [&](ApplicationFile& table) {
            table.remove(*index);
            entries = table.entries.size();
        });
        tell_about_running_server(*path, entries);
    });

    apps->callback([apps, path] {
        // When add or remove was given, that subcommand has done the work, so nothing is listed.
        if (!apps->get_subcommands().empty()) {
            return;
        }
        const ApplicationFile table = load_application_file(host_path(*path), false);
        for (std::size_t i = 0; i < table.entries.size(); ++i) {
            const ApplicationRecord& entry = table.entries[i];
            // The first column is the index that remove takes.
            std::printf("%2zu  %-32s  %s\n", i, signature_text(entry.signature).c_str(),
                        descriptor_text(entry.boot_descriptor).c_str());
        }
    });
}

}  // namespace quorvel::tools
