// Host names under the catalogue: the input, split at zero bytes, names the files of B:
// (separators dropped); catp and cats list them with a filter from the first 11 bytes.
#include <string>

#include "fuzz_sandbox.hpp"
#include "protocol/mailbox_layout.hpp"
#include "protocol/request_layout.hpp"
#include "protocol/task_codes.hpp"
#include "requests.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quorvel;
    using namespace quorvel::fuzz;
    static Sandbox sandbox;
    // The first 13 bytes are parameters: the filter, the buffer size byte and the unit byte. Names
    // come only from the bytes after them.
    if (size < 13) {
        return 0;
    }
    sandbox.reset();
    std::string name;
    int files = 0;
    // Running i up to size lets the last name be written even without a trailing zero. At most 40
    // files are created.
    for (std::size_t i = 13; i <= size && files < 40; ++i) {
        if (i == size || data[i] == 0) {
            // Empty, "." and ".." names are skipped, since "/" was already dropped; names of 200
            // bytes or more are skipped as well.
            if (!name.empty() && name != "." && name != ".." && name.size() < 200) {
                sandbox.write(sandbox.start() / "b" / name, std::vector<std::uint8_t>{1});
                ++files;
            }
            name.clear();
        } else if (data[i] != '/') {
            name.push_back(static_cast<char>(data[i]));
        }
    }
    quorvel::SilentFrontEnd front_end;
    quorvel::Server server(front_end, sandbox.config(), sandbox.service());
    server.start_network();

    auto list = request(task::network_application, task::catp);
    list[catalogue::buffer_size] = 0;
    // The high byte is 0 and ORing 17 makes the low byte at least 17.
    list[catalogue::buffer_size + 1] = static_cast<std::uint8_t>(data[11] | 17);
    // The lowest bit of byte 12 picks unit 1 or 2.
    list[catalogue::unit] = static_cast<std::uint8_t>(1 + (data[12] & 1));
    for (std::size_t i = 0; i < catalogue::name_size; ++i) {
        list[catalogue::filter + i] = data[i];
    }
    sandbox.serve(server, list);
    // cats is repeated until the reply's error byte is non-zero or 50 calls have been made.
    list[mailbox::application_task] = task::cats;  // cats to the end
    for (int call = 0; call < 50; ++call) {
        const auto after = sandbox.serve(server, list);
        if (after.size() > mailbox::reply_error && after[mailbox::reply_error] != 0) {
            break;
        }
    }
    sandbox.check_confinement();
    return 0;
}
