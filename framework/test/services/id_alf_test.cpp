/*
 * Checks hierarchical ids and the named run records that osprey::alf keeps, prints to a file and
 * sends by UDP. The id tests create roots and children through id_server and compare names,
 * parents and interned identity. The alf tests share process-wide state, namely the records, the
 * list of allowed keys and an environment variable, so each begins and ends with shutdown(). A
 * listener on the loopback interface takes the place of a remote host and shows whether a record
 * was really sent.
 */
#include "osprey/alf.h"
#include "osprey/id.h"

#include "test_dir.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using osprey::id;
using osprey::id_server;

TEST(id, parents_and_identity) {
    id_server::shutdown();
    id root = id_server::instance().create_id();
    id root2 = id_server::instance().create_id();
    EXPECT_NE(root, root2);
    EXPECT_FALSE(root.has_parent());
    id c1 = id_server::instance().create_id(root);
    id c2 = id_server::instance().create_id(root);
    id g = id_server::instance().create_id(c1);
    EXPECT_EQ(c1.get_name(), root.get_name() + "#1");
    EXPECT_EQ(c2.get_name(), root.get_name() + "#2") << "children numbered per parent";
    EXPECT_EQ(id_server::instance().create_id(root2).get_name(), root2.get_name() + "#1")
        << "own counter per parent";
    // Names grow by one "#n" per level: for a root named R the children are R#1 and R#2, and the
    // first child of R#1 is R#1#1.
    EXPECT_EQ(g.get_name(), c1.get_name() + "#1");
    EXPECT_TRUE(g.has_parent());
    EXPECT_EQ(g.get_parent_id(), c1) << "the parent is the same interned id";
    EXPECT_EQ(g.get_parent_id().get_parent_id(), root);
    EXPECT_EQ(root.get_parent_id(), id()) << "a root has no parent";
    EXPECT_EQ(id(c1.get_name()), c1) << "interning: same text, same id";
    id_server::shutdown();
}

TEST(id, nameless_id_prints_the_bad_name_and_works_as_key) {
    id none;
    EXPECT_EQ(none.get_name(), id::csBadName);
    EXPECT_EQ(id::csBadName, "");
    EXPECT_EQ(id(""), none);
    std::ostringstream os;
    os << id("a#b");
    EXPECT_EQ(os.str(), "a#b");
    std::map<id, int> m;
    m[id("x")] = 1;
    m[id("y")] = 2;
    // The same text finds the existing key, so the 1 is overwritten and the map stays at two
    // entries.
    m[id("x")] = 3;
    EXPECT_EQ(m.size(), 2u);
    EXPECT_EQ(m[id("x")], 3);
    // Pins an id to the size of one pointer; an added data member would fail here.
    EXPECT_EQ(sizeof(id), sizeof(void*));
}

namespace {

// A UDP socket on the loopback interface that tells whether anything arrived.
class udp_listener {
public:
    // The port is left at 0, which asks the kernel for a free one, and getsockname then tells
    // which was given. Non-blocking mode lets receive() return at once when nothing is waiting.
    udp_listener() {
        fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        ::fcntl(fd_, F_SETFL, O_NONBLOCK);
    }
    ~udp_listener() { ::close(fd_); }
    udp_listener(udp_listener const&) = delete;
    udp_listener& operator=(udp_listener const&) = delete;
    [[nodiscard]] unsigned short port() const { return port_; }
    // The datagram waiting, or "" when none arrived.
    std::string receive() {
        // Larger than the biggest UDP payload over IPv4, 65507 bytes, so a datagram is not cut.
        char buf[65536];
        ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        // With nothing waiting recv gives -1, which becomes the empty string; a datagram of length
        // zero would look the same.
        return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
    }

private:
    int fd_ = -1;
    unsigned short port_ = 0;
};

} // namespace

TEST(alf, records_copy_main_and_hold_entries_as_text) {
    osprey::alf::shutdown();
    auto& main = osprey::alf::instance("__MAIN__");
    EXPECT_EQ(main.record_name, "ALF-__MAIN__");
    EXPECT_TRUE(main.entries.empty()) << "__MAIN__ starts without entries";
    EXPECT_FALSE(main.user.empty());
    EXPECT_GE(main.num_cpus, 1u);
    main.set_entry("exitcode", std::uint64_t{29});
    main.set_entry("mode", "64bit");
    main.set_entry("mode", std::string("32bit"));
    EXPECT_EQ(main.entries["exitcode"], "29");
    EXPECT_EQ(main.entries["mode"], "32bit") << "replaces";
    // Created after the entries were set on __MAIN__, so the copy includes them.
    auto& other = osprey::alf::instance("tool");
    EXPECT_EQ(other.record_name, "ALF-tool");
    EXPECT_EQ(other.entries.at("exitcode"), "29") << "a new record starts as a copy of __MAIN__";
    // Compares addresses: asking again for a name must give the same record, not another copy.
    EXPECT_EQ(&osprey::alf::instance("tool"), &other);
    osprey::alf::shutdown();
    // This time "tool" is requested before anything has asked for __MAIN__.
    auto& first = osprey::alf::instance("tool");
    EXPECT_FALSE(first.user.empty()) << "__MAIN__ is made first, so the copy has the fixed data";
    EXPECT_EQ(osprey::alf::instance("__MAIN__").record_name, "ALF-__MAIN__");
    osprey::alf::shutdown();
}

TEST(alf, print_packet_writes_allowed_entries) {
    osprey::alf::shutdown();
    // The list is shared by the whole process. It is emptied here so that just "exitcode" passes,
    // and again at the end so that later tests do not inherit it.
    osprey::alf::csAllowed.clear();
    osprey::alf::allow("exitcode");
    auto& main = osprey::alf::instance("__MAIN__");
    main.set_entry("exitcode", std::uint64_t{0});
    main.set_entry("not_allowed", "secret");
    osprey::test::scratch_dir dir;
    ASSERT_TRUE(main.print_packet(dir / "record.txt"));
    std::string text = osprey::test::read_file(dir / "record.txt");
    EXPECT_EQ(text.rfind("record: ALF-__MAIN__\n", 0), 0u) << text;
    EXPECT_NE(text.find("\nentry.exitcode: 0\n"), std::string::npos);
    EXPECT_EQ(text.find("not_allowed"), std::string::npos) << "only allowed keys leave the record";
    EXPECT_NE(text.find("\nwall_time: "), std::string::npos);
    // A path that cannot be created is reported by the return value.
    EXPECT_FALSE(main.print_packet(dir / "no/such/dir/record.txt"));
    osprey::alf::csAllowed.clear();
    osprey::alf::shutdown();
}

TEST(alf, sender_sends_nothing_without_a_host_or_with_alf_dont_send) {
    osprey::alf::shutdown();
    udp_listener listener;
    auto& main = osprey::alf::instance("__MAIN__");
    ::unsetenv("ALF_DONT_SEND");

    // The port is already valid while the host is still missing, so the refusal can only be due to
    // the host.
    main.log_port = listener.port();
    EXPECT_FALSE(main.send()) << "no host configured";
    EXPECT_EQ(listener.receive(), "");

    main.log_host = "127.0.0.1";
    ::setenv("ALF_DONT_SEND", "", 1);
    EXPECT_FALSE(main.send()) << "ALF_DONT_SEND set, even empty";
    EXPECT_EQ(listener.receive(), "");
    ::unsetenv("ALF_DONT_SEND");

    // The control case: with a host and no veto the record does arrive.
    ASSERT_TRUE(main.send());
    std::string got;
    // receive() does not wait, so the test polls: at most 100 tries with pauses of 10 ms, about
    // one second in all.
    for (int i = 0; i < 100 && got.empty(); ++i) {
        got = listener.receive();
        if (got.empty())
            ::usleep(10000);
    }
    EXPECT_EQ(got.rfind("record: ALF-__MAIN__\n", 0), 0u);
    osprey::alf::shutdown();
}
