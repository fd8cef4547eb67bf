// A disk file's header and data under ouvfl, ouvfe, lirfi, ecrfi, resfi and chbin. The first
// bytes of the input choose offsets and counts; the rest is the file.
#include "fuzz_sandbox.hpp"
#include "protocol/mailbox_layout.hpp"
#include "protocol/reply_layout.hpp"
#include "protocol/request_layout.hpp"
#include "protocol/task_codes.hpp"
#include "requests.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quorvel;
    using namespace quorvel::fuzz;
    static Sandbox sandbox;
    // Bytes 0 to 7 choose counts and offsets, and the rest becomes the contents of FUZZ.DAT in b.
    if (size < 8) {
        return 0;
    }
    sandbox.reset();
    sandbox.write(sandbox.start() / "b" / "FUZZ.DAT", {data + 8, size - 8});
    quorvel::SilentFrontEnd front_end;
    quorvel::Server server(front_end, sandbox.config(), sandbox.service());
    server.start_network();

    // The same read, write and close run once under each way of opening.
    for (const std::uint8_t open_code : {task::ouvfl, task::ouvfe}) {
        auto open = request(task::network_application, open_code);
        set_descriptor(open, work_unit, "FUZZ", "DAT");
        const auto opened = sandbox.serve(server, open);
        // A reply too short to hold a number leaves 0, so the requests that follow use file number
        // 0.
        const std::uint8_t number =
            opened.size() > open_reply::file_number ? opened[open_reply::file_number] : 0;

        auto read = request(task::network_application, task::lirfi);
        // Masking the high byte gives a count of at most 0x7FFF = 32767, and masking the top
        // offset byte gives offsets up to 0x1FFFF = 131071.
        read[transfer_request::count] = data[0] & 0x7F;
        read[transfer_request::count + 1] = data[1];
        read[transfer_request::file_number] = number;
        read[transfer_request::file_offset] = data[2] & 0x01;
        read[transfer_request::file_offset + 1] = data[3];
        read[transfer_request::file_offset + 2] = data[4];
        sandbox.serve(server, read);

        // The request is long enough that its data length matches the count, which ranges from 0
        // to 255.
        auto write = request(task::network_application, task::ecrfi, mailbox::data + data[5]);
        write[transfer_request::count] = 0;
        write[transfer_request::count + 1] = data[5];
        write[transfer_request::file_number] = number;
        // The top offset byte is not set here, only the two lower ones.
        write[transfer_request::file_offset + 1] = data[6];
        write[transfer_request::file_offset + 2] = data[7];
        sandbox.serve(server, write);

        auto close = request(task::network_application, task::ferfi);
        close[transfer_request::file_number] = number;
        sandbox.serve(server, close);
    }
    // resfi runs after both files are closed, and then chbin loads the same file.
    sandbox.serve(server, request(task::network_application, task::resfi));
    auto load = request(task::network_application, task::chbin);
    set_descriptor(load, work_unit, "FUZZ", "DAT");
    sandbox.serve(server, load);
    sandbox.check_confinement();
    return 0;
}
