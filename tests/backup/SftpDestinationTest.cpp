// SPDX-License-Identifier: GPL-3.0-or-later
#include "backup/SftpDestination.h"
#include "backup/BackupEngine.h"
#include "backup/SftpUrl.h"
#include "backup/Verifier.h"

#include "RecordingObserver.h"
#include "support/ScopedEnv.h"
#include "support/TestMount.h"
#include "support/TestSshServer.h"
#include "support/TestTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utime.h>

using stowmere::backup::DestinationKind;
using stowmere::backup::DestinationWriter;
using stowmere::backup::FolderHandle;
using stowmere::backup::parseSftpUrl;
using stowmere::backup::PendingWrite;
using stowmere::backup::RunLockResult;
using stowmere::backup::SftpConnectFailure;
using stowmere::backup::SftpConnectOptions;
using stowmere::backup::SftpDestination;
using stowmere::backup::SftpUrl;
using stowmere::backup::VersionPlace;
using stowmere::backup::WriteRequest;
using stowmere::files::CopyOutcome;
using stowmere::testing::ScopedEnv;
using stowmere::testing::TestMount;
using stowmere::testing::TestSshServer;
using stowmere::testing::TestTree;

namespace {

TEST(SftpUrlTest, AcceptsTheFormsUsersWrite)
{
    struct Case {
        const char* text;
        const char* user;
        const char* host;
        int port;
        const char* path;
    };
    for (const Case& c : {
             Case{"sftp://host/backups", "", "host", 0, "/backups"},
             Case{"SFTP://me@host:2222/backups/", "me", "host", 2222, "/backups"},
             Case{"sftp://a%40b@nas.local//x//y", "a@b", "nas.local", 0, "/x/y"},
             Case{"sftp://[::1]:22/srv/My%20Files%2Fnot-a-folder", "", "::1", 22,
                  "/srv/My Files/not-a-folder"},
             Case{"sftp://host/", "", "host", 0, "/"},
         }) {
        std::string error;
        const auto url = parseSftpUrl(c.text, error);
        ASSERT_TRUE(url) << c.text << ": " << error;
        EXPECT_EQ(url->user, c.user) << c.text;
        EXPECT_EQ(url->host, c.host) << c.text;
        EXPECT_EQ(url->port, c.port) << c.text;
        EXPECT_EQ(url->path, c.path) << c.text;
        // The canonical text reads back as the same place.
        const auto again = parseSftpUrl(url->text(), error);
        ASSERT_TRUE(again) << url->text();
        EXPECT_EQ(again->path, url->path);
        EXPECT_EQ(again->host, url->host);
        EXPECT_EQ(again->user, url->user);
    }
    EXPECT_EQ(parseSftpUrl("sftp://me@host:2222/a b", *std::make_unique<std::string>())->text(),
              "sftp://me@host:2222/a%20b");
}

TEST(SftpUrlTest, RefusesMalformedAddressesWithTheReason)
{
    for (const char* text :
         {"sftp://host", "sftp:///path", "sftp://host:0/x", "sftp://host:65536/x", "sftp://host:22x/x",
          "sftp://host:/x", "sftp://me:secret@host/x", "sftp://host/a/../b", "sftp://host/a%2",
          "sftp://host/a%zz", "sftp://host/a%00b", "sftp://[::1/x", "sftp://host/x?y",
          "sftp://-oProxyCommand=x/y", "/local/folder", "ftp://host/x"}) {
        std::string error;
        EXPECT_FALSE(parseSftpUrl(text, error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

/// A client whose home folder is the server's client side, with no agent.
class SftpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!server().running())
            GTEST_SKIP() << server().why();
        m_home.emplace("HOME", server().home().c_str());
        m_agent.emplace("SSH_AUTH_SOCK", nullptr);
        server().setKnown(TestSshServer::Known::Key);
        tree.folder("dest");
    }

    virtual TestSshServer& server() { return TestSshServer::shared(); }

    std::unique_ptr<SftpDestination> open(const std::string& folder, SftpConnectOptions options = {})
    {
        std::string problem;
        const auto url = parseSftpUrl(server().url(folder), problem);
        EXPECT_TRUE(url) << problem;
        std::error_code error;
        auto destination = SftpDestination::open(*url, options, failure, error);
        return destination;
    }

    std::unique_ptr<SftpDestination> openDest()
    {
        auto destination = open(tree.path("dest"));
        EXPECT_TRUE(destination) << failure.message;
        return destination;
    }

    static CopyOutcome write(SftpDestination& destination, const FolderHandle& folder,
                             const std::string& name, const std::string& source, bool link = false)
    {
        WriteRequest request;
        request.folder = folder;
        request.name = name;
        request.source = source;
        request.link = link;
        return destination.writer()->write(std::move(request));
    }

    static std::string readAll(SftpDestination& destination, const FolderHandle& folder,
                               const std::string& name)
    {
        std::error_code error;
        const auto fd = destination.openFile(folder, name, error);
        EXPECT_TRUE(fd) << name << ": " << error.message();
        std::string text;
        char buffer[65536];
        ssize_t got = 0;
        while (fd && (got = ::read(fd.get(), buffer, sizeof buffer)) > 0)
            text.append(buffer, static_cast<std::size_t>(got));
        return text;
    }

    TestTree tree{"sftp"};
    SftpConnectFailure failure;

private:
    std::optional<ScopedEnv> m_home;
    std::optional<ScopedEnv> m_agent;
};

WriteRequest requestFor(const FolderHandle& folder, const std::string& name, const std::string& source)
{
    WriteRequest request;
    request.folder = folder;
    request.name = name;
    request.source = source;
    return request;
}

std::string pattern(std::size_t size)
{
    std::string text(size, '\0');
    for (std::size_t at = 0; at < size; ++at)
        text[at] = static_cast<char>('a' + (at * 7 + at / 4096) % 26);
    return text;
}

} // namespace

TEST_F(SftpTest, FilesLinksAndFoldersMakeTheRoundTrip)
{
    const std::string big = pattern(5 * 1024 * 1024 + 17);
    tree.file("src/big.bin", big, 1'600'000'000);
    tree.file("src/empty.txt", "");
    tree.file("src/small.txt", "small", 1'500'000'000);
    ::chmod(tree.path("src/small.txt").c_str(), 0640);
    std::filesystem::create_symlink("../elsewhere/target", tree.path("src/link"));
    auto destination = openDest();
    ASSERT_TRUE(destination);
    EXPECT_EQ(destination->location(), server().url(tree.path("dest")));

    std::error_code error;
    bool created = false;
    const FolderHandle sub = destination->makeFolder(destination->root(), "sub", 0750, created, error);
    ASSERT_TRUE(sub) << error.message();
    EXPECT_TRUE(created);
    EXPECT_EQ(sub->relative(), "sub");
    EXPECT_TRUE(destination->makeFolder(destination->root(), "sub", 0750, created, error));
    EXPECT_FALSE(created);

    std::vector<std::pair<std::uint64_t, std::uint64_t>> progress;
    WriteRequest request;
    request.folder = sub;
    request.name = "big.bin";
    request.source = tree.path("src/big.bin");
    request.progress = [&](std::uint64_t done, std::uint64_t size) {
        progress.emplace_back(done, size);
        return true;
    };
    // Several writes in flight on one writer, collected in order.
    auto writer = destination->writer();
    auto first = writer->start(request);
    auto second = writer->start(requestFor(sub, "small.txt", tree.path("src/small.txt")));
    auto third = writer->start(requestFor(sub, "empty.txt", tree.path("src/empty.txt")));
    const CopyOutcome bigOutcome = writer->collect(std::move(first));
    EXPECT_EQ(bigOutcome.status, CopyOutcome::Status::Copied) << bigOutcome.error.message();
    EXPECT_EQ(bigOutcome.bytes, big.size());
    EXPECT_TRUE(writer->collect(std::move(second)).succeeded());
    EXPECT_TRUE(writer->collect(std::move(third)).succeeded());
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), std::make_pair(std::uint64_t{big.size()}, std::uint64_t{big.size()}));
    EXPECT_EQ(write(*destination, sub, "link", tree.path("src/link"), true).status,
              CopyOutcome::Status::Copied);

    EXPECT_EQ(tree.read("dest/sub/big.bin"), big);
    EXPECT_EQ(readAll(*destination, sub, "big.bin"), big);
    EXPECT_EQ(readAll(*destination, sub, "empty.txt"), "");

    std::map<std::string, stowmere::backup::DestinationEntry> listed;
    for (auto& entry : destination->list(sub, error))
        listed[entry.name] = entry;
    ASSERT_FALSE(error) << error.message();
    ASSERT_EQ(listed.size(), 4U);
    EXPECT_EQ(listed["big.bin"].kind, DestinationKind::File);
    EXPECT_EQ(listed["big.bin"].size, big.size());
    EXPECT_EQ(listed["big.bin"].modified.tv_sec, 1'600'000'000);
    EXPECT_EQ(listed["small.txt"].mode, 0640U);
    EXPECT_EQ(listed["small.txt"].modified.tv_sec, 1'500'000'000);
    EXPECT_EQ(listed["link"].kind, DestinationKind::Link);
    EXPECT_EQ(destination->readLink(sub, "link", error).value_or(""), "../elsewhere/target");
    EXPECT_EQ(destination->status(sub).kind, DestinationKind::Folder);
    EXPECT_EQ(destination->status(sub, "missing").kind, DestinationKind::Missing);
    EXPECT_EQ(destination->timeGranularity(true), 1'000'000'000);
    EXPECT_GT(destination->freeBytes(), 0U);

    // The same link again is left alone; another text replaces it.
    WriteRequest same = requestFor(sub, "link", tree.path("src/link"));
    same.link = true;
    same.onlyWhenDifferent = true;
    EXPECT_EQ(destination->writer()->write(same).status, CopyOutcome::Status::Unchanged);
    std::filesystem::remove(tree.path("src/link"));
    std::filesystem::create_symlink("other", tree.path("src/link"));
    EXPECT_EQ(destination->writer()->write(same).status, CopyOutcome::Status::Copied);
    EXPECT_EQ(std::filesystem::read_symlink(tree.path("dest/sub/link")), "other");

    EXPECT_FALSE(destination->setMode(sub, "small.txt", 0600));
    EXPECT_EQ(destination->status(sub, "small.txt").mode, 0600U);
    EXPECT_FALSE(destination->rename(sub, "small.txt", destination->root(), "moved.txt"));
    EXPECT_EQ(tree.read("dest/moved.txt"), "small");
    EXPECT_EQ(destination->removeEmptyFolder(destination->root(), "sub").value(), ENOTEMPTY);
    EXPECT_FALSE(destination->remove(destination->root(), "sub"));
    EXPECT_FALSE(tree.exists("dest/sub"));
    EXPECT_EQ(tree.countStartingWith("dest", ".stowmere-tmp-"), 0U);
}

TEST_F(SftpTest, OwnersTravelWhereTheLoginMayGiveThemAndAttributesAreToldLost)
{
    const std::string source = tree.file("src/tool", "program", 1'500'000'000);
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(source.c_str(), 12345, 23456), 0);
    }
    ::chmod(source.c_str(), 04750); // after the owner, whose change clears set-uid
    const bool tagged = ::setxattr(source.c_str(), "user.note", "kept?", 5, 0) == 0;
    auto destination = openDest();
    ASSERT_TRUE(destination);
    const CopyOutcome outcome = write(*destination, destination->root(), "tool", source);
    ASSERT_EQ(outcome.status, CopyOutcome::Status::Copied) << outcome.error.message();
    EXPECT_EQ(static_cast<bool>(outcome.lost.attributes), tagged);
    struct stat copy {};
    ASSERT_EQ(::lstat(tree.path("dest/tool").c_str(), &copy), 0);
    if (root) {
        // The test's server logs in as root, who may give files away.
        EXPECT_FALSE(outcome.lost.owner) << outcome.lost.owner.message();
        EXPECT_EQ(copy.st_uid, 12345U);
        EXPECT_EQ(copy.st_gid, 23456U);
        EXPECT_EQ(copy.st_mode & 07777, 04750U);
    } else if (outcome.lost.owner) {
        EXPECT_EQ(copy.st_mode & 07777, 0750U) << "set-uid without its owner";
    }

    // What is read back carries the copy's owner, bits and time, for a restore to give on.
    std::error_code error;
    const auto fd = destination->openFile(destination->root(), "tool", error);
    ASSERT_TRUE(fd) << error.message();
    struct stat fetched {};
    ASSERT_EQ(::fstat(fd.get(), &fetched), 0);
    EXPECT_EQ(fetched.st_mode & 07777, copy.st_mode & 07777);
    EXPECT_EQ(fetched.st_mtim.tv_sec, 1'500'000'000);
    EXPECT_EQ(fetched.st_uid, copy.st_uid);

    // A folder's owner the same way; a server has no place for its attributes.
    stowmere::files::Metadata metadata;
    metadata.owner = root ? 12345 : ::geteuid();
    metadata.group = root ? 23456 : ::getegid();
    metadata.attributes = {{"user.note", "x"}, {"system.posix_acl_access", "y"}};
    bool created = false;
    const FolderHandle sub = destination->makeFolder(destination->root(), "sub", 0755, created, error);
    ASSERT_TRUE(sub);
    const stowmere::files::MetadataLoss folderLoss =
        destination->setMetadata(destination->root(), "sub", metadata);
    EXPECT_FALSE(folderLoss.owner) << folderLoss.owner.message();
    EXPECT_TRUE(folderLoss.attributes);
    EXPECT_TRUE(folderLoss.acls);
    ASSERT_EQ(::lstat(tree.path("dest/sub").c_str(), &copy), 0);
    EXPECT_EQ(copy.st_uid, metadata.owner);
}

TEST_F(SftpTest, AReplacedCopyIsKeptOnlyOnceTheNewOneIsComplete)
{
    tree.file("dest/file.txt", "old copy");
    tree.folder("dest/kept");
    const std::string source = tree.file("source.txt", "new copy");
    auto destination = openDest();
    ASSERT_TRUE(destination);
    std::error_code error;
    const FolderHandle kept = destination->openFolder("kept", error);
    ASSERT_TRUE(kept);
    WriteRequest request = requestFor(destination->root(), "file.txt", source);
    bool asked = false;
    request.keepReplaced = [&](std::error_code&) -> std::optional<VersionPlace> {
        asked = true;
        EXPECT_EQ(tree.read("dest/file.txt"), "old copy");
        return VersionPlace{kept, "file.txt"};
    };
    ASSERT_TRUE(destination->writer()->write(request).succeeded());
    EXPECT_TRUE(asked);
    EXPECT_EQ(tree.read("dest/file.txt"), "new copy");
    EXPECT_EQ(tree.read("dest/kept/file.txt"), "old copy");

    tree.file("source.txt", "newest");
    request.keepReplaced = [&](std::error_code& failed) -> std::optional<VersionPlace> {
        failed = std::make_error_code(std::errc::no_space_on_device);
        return std::nullopt;
    };
    const auto outcome = destination->writer()->write(request);
    EXPECT_FALSE(outcome.succeeded());
    EXPECT_TRUE(outcome.keepFailed);
    EXPECT_EQ(tree.read("dest/file.txt"), "new copy");
    EXPECT_EQ(tree.countStartingWith("dest", ".stowmere-tmp-"), 0U);
}

TEST_F(SftpTest, NothingIsReachedThroughALinkPlantedOnTheServer)
{
    tree.file("dest/a/b/file.txt", "copy");
    tree.file("victim/secret.txt", "theirs");
    std::filesystem::create_directory_symlink(tree.path("victim"), tree.path("dest/a/link"));
    auto destination = openDest();
    ASSERT_TRUE(destination);
    std::error_code error;
    EXPECT_TRUE(destination->openFolder("a/b", error)) << error.message();
    for (const char* escape : {"a/link", "a/link/", "a/../../victim", "../victim", "/tmp", "a/b/../../.."}) {
        EXPECT_FALSE(destination->openFolder(escape, error)) << escape;
        EXPECT_TRUE(error) << escape;
    }
    const FolderHandle a = destination->openFolder("a", error);
    ASSERT_TRUE(a);
    EXPECT_FALSE(destination->openFolder(a, "link", error));
    EXPECT_EQ(error.value(), ELOOP);
    EXPECT_FALSE(destination->openFile(a, "link", error));
    EXPECT_FALSE(destination->openFolder(a, "..", error));

    bool created = false;
    const FolderHandle made = destination->makeFolder(a, "link", 0755, created, error);
    ASSERT_TRUE(made) << error.message();
    EXPECT_TRUE(created);
    EXPECT_EQ(destination->status(a, "link").kind, DestinationKind::Folder);
    EXPECT_EQ(tree.read("victim/secret.txt"), "theirs");

    std::filesystem::create_directory_symlink(tree.path("victim"), tree.path("dest/a/b/inner"));
    EXPECT_FALSE(destination->setMode(a, "b", 0500));
    EXPECT_FALSE(destination->remove(a, "b"));
    EXPECT_FALSE(tree.exists("dest/a/b"));
    EXPECT_EQ(tree.read("victim/secret.txt"), "theirs");

    // The lock is never taken through a link either.
    std::filesystem::create_symlink(tree.path("created-elsewhere"), tree.path("dest/.stowmere-run.lock"));
    EXPECT_EQ(destination->takeRunLock("backup", error), RunLockResult::Failed);
    EXPECT_EQ(error.value(), ELOOP);
    EXPECT_FALSE(tree.exists("created-elsewhere"));
}

TEST_F(SftpTest, TheRunLockKeepsASecondRunOutUntilItGoesStale)
{
    auto destination = openDest();
    ASSERT_TRUE(destination);
    std::error_code error;
    EXPECT_EQ(destination->takeRunLock("backup", error), RunLockResult::Taken) << error.message();
    EXPECT_EQ(tree.read("dest/.stowmere-run.lock").substr(0, 7), "backup\n");
    EXPECT_NE(tree.read("dest/.stowmere-run.lock").find("pid " + std::to_string(::getpid())),
              std::string::npos);

    auto second = openDest();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->takeRunLock("restore", error), RunLockResult::Busy);
    EXPECT_EQ(second->runLockHolder(), "backup");
    EXPECT_TRUE(second->runLockTakeOver().empty());
    destination->releaseRunLock();
    EXPECT_FALSE(tree.exists("dest/.stowmere-run.lock"));
    EXPECT_EQ(second->runLockHolder(), "");
    EXPECT_EQ(second->takeRunLock("restore", error), RunLockResult::Taken);
    second->releaseRunLock();

    // A lock of a run that died without a word: fresh, it refuses; two minutes and more
    // without a refresh, it is taken over with a line saying so.
    tree.file("dest/.stowmere-run.lock", "backup\nhost gone\npid 1\n");
    const std::time_t now = std::time(nullptr);
    const auto age = [&](std::time_t seconds) {
        const utimbuf times{now - seconds, now - seconds};
        ::utime(tree.path("dest/.stowmere-run.lock").c_str(), &times);
    };
    age(119);
    EXPECT_EQ(destination->takeRunLock("backup", error), RunLockResult::Busy);
    age(200);
    EXPECT_EQ(destination->takeRunLock("backup", error), RunLockResult::Taken);
    EXPECT_NE(destination->runLockTakeOver().find("taken over"), std::string::npos);
    EXPECT_NE(destination->runLockTakeOver().find("host gone"), std::string::npos);
    EXPECT_EQ(tree.read("dest/.stowmere-run.lock").find("host gone"), std::string::npos);
}

TEST_F(SftpTest, HostKeysUnknownChangedAndKnown)
{
    // Unknown: refused, with what the user needs to decide.
    server().setKnown(TestSshServer::Known::Nothing);
    EXPECT_FALSE(open(tree.path("dest")));
    EXPECT_EQ(failure.kind, SftpConnectFailure::Kind::UnknownHost);
    EXPECT_EQ(failure.fingerprint, server().hostFingerprint());
    EXPECT_EQ(failure.keyType, "ssh-ed25519");
    EXPECT_NE(failure.message.find(server().hostFingerprint()), std::string::npos);

    // Accepted: written to known_hosts, and known from then on.
    SftpConnectOptions trust;
    trust.trustUnknownHost = true;
    EXPECT_TRUE(open(tree.path("dest"), trust)) << failure.message;
    EXPECT_TRUE(open(tree.path("dest"))) << failure.message;

    // Hashed entries are read as well.
    server().setKnown(TestSshServer::Known::HashedKey);
    EXPECT_TRUE(open(tree.path("dest"))) << failure.message;

    // Changed: refused even when unknown hosts would be trusted, and nothing is written.
    server().setKnown(TestSshServer::Known::OtherKey);
    EXPECT_FALSE(open(tree.path("dest"), trust));
    EXPECT_EQ(failure.kind, SftpConnectFailure::Kind::ChangedHost);
    EXPECT_NE(failure.message.find("HAS CHANGED"), std::string::npos);
    std::ifstream known(server().home() + "/.ssh/known_hosts");
    std::string line;
    std::getline(known, line);
    EXPECT_EQ(line.find(server().hostKey()), std::string::npos);
}

TEST_F(SftpTest, AMissingFolderOrAnEncryptedKeyIsToldApart)
{
    std::string problem;
    std::error_code error;
    const auto url = parseSftpUrl(server().url(tree.path("not-there")), problem);
    EXPECT_FALSE(SftpDestination::open(*url, {}, failure, error));
    EXPECT_EQ(failure.kind, SftpConnectFailure::Kind::None);
    EXPECT_EQ(error.value(), ENOENT);

    server().setUserKeyPassphrase("secret words");
    EXPECT_FALSE(open(tree.path("dest")));
    EXPECT_EQ(failure.kind, SftpConnectFailure::Kind::KeyNeedsPassphrase);
    EXPECT_NE(failure.message.find("ssh-add"), std::string::npos);
    SftpConnectOptions withPassphrase;
    withPassphrase.passphrase = "secret words";
    EXPECT_TRUE(open(tree.path("dest"), withPassphrase)) << failure.message;
    server().setUserKeyPassphrase("");
    EXPECT_TRUE(open(tree.path("dest"))) << failure.message;

    // Nobody listening: told as such, with the host.
    const auto closed = parseSftpUrl("sftp://127.0.0.1:1/x", problem);
    EXPECT_FALSE(SftpDestination::open(*closed, {}, failure, error));
    EXPECT_EQ(failure.kind, SftpConnectFailure::Kind::Unreachable);
    EXPECT_NE(failure.message.find("127.0.0.1:1"), std::string::npos);
}

TEST_F(SftpTest, AConnectionDroppedMidFileLeavesNoPartialCopyAndTheNextRunCompletes)
{
    const std::string big = pattern(24 * 1024 * 1024);
    tree.file("src/big.bin", big);
    tree.file("dest/big.bin", "the old copy");
    {
        auto destination = openDest();
        ASSERT_TRUE(destination);
        WriteRequest request = requestFor(destination->root(), "big.bin", tree.path("src/big.bin"));
        bool dropped = false;
        request.progress = [&](std::uint64_t, std::uint64_t) {
            if (!dropped)
                server().dropConnections();
            dropped = true;
            return true;
        };
        const CopyOutcome outcome = destination->writer()->write(request);
        EXPECT_EQ(outcome.status, CopyOutcome::Status::DestinationFailed);
        EXPECT_NE(outcome.error.message().find("127.0.0.1"), std::string::npos) << outcome.error.message();
        EXPECT_EQ(tree.read("dest/big.bin"), "the old copy");
    }
    auto again = openDest();
    ASSERT_TRUE(again);
    EXPECT_LE(again->removeLeftovers(again->root()), 1U);
    EXPECT_EQ(tree.countStartingWith("dest", ".stowmere-tmp-"), 0U);
    EXPECT_TRUE(write(*again, again->root(), "big.bin", tree.path("src/big.bin")).succeeded());
    EXPECT_EQ(tree.read("dest/big.bin"), big);
}

TEST_F(SftpTest, AFullRemoteDiskFailsTheCopyAndLeavesNothingBehind)
{
    TestMount small(TestMount::Kind::Tmpfs, 1024 * 1024);
    if (!small.mounted())
        GTEST_SKIP() << small.why();
    tree.file("src/big.bin", pattern(3 * 1024 * 1024));
    auto destination = open(small.path());
    ASSERT_TRUE(destination) << failure.message;
    const CopyOutcome outcome = write(*destination, destination->root(), "big.bin", tree.path("src/big.bin"));
    EXPECT_EQ(outcome.status, CopyOutcome::Status::DestinationFailed);
    EXPECT_EQ(outcome.error, std::errc::no_space_on_device) << outcome.error.message();
    EXPECT_TRUE(std::filesystem::is_empty(small.path()));
}

namespace {

/// The same, against rclone's SFTP server, the stand-in for cloud storage: no
/// hard-link extension that answers success and links nothing.
class RcloneTest : public SftpTest {
protected:
    TestSshServer& server() override
    {
        static TestSshServer rclone(TestSshServer::Kind::Rclone, "/");
        return rclone;
    }
};

} // namespace

TEST_F(RcloneTest, CopiesAreReplacedAndKeptWhereHardLinksOnlySeemToWork)
{
    tree.file("dest/file.txt", "old copy");
    tree.folder("dest/kept");
    tree.file("src/new.txt", "new copy", 1'600'000'000);
    auto destination = openDest();
    ASSERT_TRUE(destination) << failure.message;
    std::error_code error;
    const FolderHandle kept = destination->openFolder("kept", error);
    ASSERT_TRUE(kept) << error.message();
    WriteRequest request = requestFor(destination->root(), "file.txt", tree.path("src/new.txt"));
    request.keepReplaced = [&](std::error_code&) -> std::optional<VersionPlace> {
        return VersionPlace{kept, "file.txt"};
    };
    const CopyOutcome outcome = destination->writer()->write(request);
    EXPECT_TRUE(outcome.succeeded()) << outcome.error.message();
    EXPECT_EQ(tree.read("dest/file.txt"), "new copy");
    EXPECT_EQ(tree.read("dest/kept/file.txt"), "old copy");
    // Without keeping, the old copy gives way.
    tree.file("src/new.txt", "newest");
    EXPECT_TRUE(write(*destination, destination->root(), "file.txt", tree.path("src/new.txt")).succeeded());
    EXPECT_EQ(tree.read("dest/file.txt"), "newest");
    EXPECT_EQ(readAll(*destination, destination->root(), "file.txt"), "newest");
    EXPECT_EQ(destination->status(destination->root(), "file.txt").size, 6U);
    EXPECT_EQ(tree.countStartingWith("dest", ".stowmere-tmp-"), 0U);
    EXPECT_EQ(destination->takeRunLock("backup", error), RunLockResult::Taken) << error.message();
    destination->releaseRunLock();
}

TEST_F(SftpTest, AServerTakesNoFifoAndNoSecondNameAndTheRunSaysSo)
{
    const std::string data = tree.folder("src/Data");
    ASSERT_EQ(::mkfifo(tree.path("src/Data/pipe").c_str(), 0600), 0);
    const std::string first = tree.file("src/Data/a", "one file, two names");
    ASSERT_EQ(::link(first.c_str(), tree.path("src/Data/b").c_str()), 0);
    stowmere::backup::BackupSettings settings;
    settings.destination = server().url(tree.path("dest"));
    stowmere::testing::RecordingObserver observer({true});
    std::atomic<bool> cancel{false};
    const stowmere::backup::BackupResult result =
        stowmere::backup::BackupEngine(settings, observer, cancel).RunBackup({data});
    EXPECT_FALSE(result.copyFailed) << result.failureReason;
    ASSERT_EQ(result.notBackedUp.size(), 1u);
    EXPECT_EQ(result.notBackedUp.front().path, tree.path("src/Data/pipe"));
    EXPECT_NE(result.notBackedUp.front().reason.find("cannot hold FIFOs"), std::string::npos);
    // Both names arrive, each a file of its own, and the run says once that they were parted.
    EXPECT_EQ(tree.read("dest/Data/a"), "one file, two names");
    EXPECT_EQ(tree.read("dest/Data/b"), "one file, two names");
    EXPECT_EQ(std::count_if(result.notKept.begin(), result.notKept.end(),
                            [](const std::string& line) { return line.starts_with("Hard links"); }),
              1);
}

TEST_F(SftpTest, CopiesAreCompleteInTheFolderOfCopiesUnderWayAndMoveAcrossIntoPlace)
{
    tree.file("src/a.txt", "the new copy");
    std::filesystem::create_symlink("new target", tree.path("src/a.lnk"));
    tree.file("dest/Data/a.txt", "the old copy");
    std::filesystem::create_symlink("old target", tree.path("dest/Data/a.lnk"));
    // Left by a killed run, and a link planted where the folder belongs.
    tree.file("dest/.stowmere-tmp/.stowmere-tmp-Ab3dE6g8", "half a copy");
    tree.file("victim/theirs.txt", "theirs");
    auto destination = openDest();
    ASSERT_TRUE(destination);
    ASSERT_FALSE(destination->prepareTemporaries());
    EXPECT_TRUE(tree.names("dest/.stowmere-tmp").empty());
    std::error_code error;
    const FolderHandle folder = destination->openFolder("Data", error);
    ASSERT_TRUE(folder) << error.message();
    const auto writer = destination->writer();
    for (const auto& [name, link] : {std::pair{"a.txt", false}, std::pair{"a.lnk", true}}) {
        WriteRequest request = requestFor(folder, name, tree.path("src/") + name);
        request.link = link;
        std::vector<std::string> underWay;
        std::vector<std::string> beside;
        request.keepReplaced = [&](std::error_code& keepError) -> std::optional<VersionPlace> {
            keepError.clear();
            underWay = tree.names("dest/.stowmere-tmp");
            beside = tree.names("dest/Data");
            return std::nullopt;
        };
        EXPECT_EQ(writer->write(std::move(request)).status, CopyOutcome::Status::Copied) << name;
        ASSERT_EQ(underWay.size(), 1u) << name;
        EXPECT_TRUE(underWay[0].starts_with(".stowmere-tmp-")) << underWay[0];
        EXPECT_EQ(beside, (std::vector<std::string>{"a.lnk", "a.txt"})) << name;
    }
    EXPECT_TRUE(tree.names("dest/.stowmere-tmp").empty());
    EXPECT_EQ(tree.read("dest/Data/a.txt"), "the new copy");
    EXPECT_EQ(std::filesystem::read_symlink(tree.path("dest/Data/a.lnk")), "new target");
    destination->releaseTemporaries();
    EXPECT_FALSE(tree.exists("dest/.stowmere-tmp"));

    // A link planted as the folder gives way to a real folder; nothing goes through it.
    std::filesystem::create_symlink(tree.path("victim"), tree.path("dest/.stowmere-tmp"));
    auto again = openDest();
    ASSERT_TRUE(again);
    ASSERT_FALSE(again->prepareTemporaries());
    EXPECT_TRUE(write(*again, again->openFolder("Data", error), "a.txt", tree.path("src/a.txt")).succeeded());
    EXPECT_FALSE(std::filesystem::is_symlink(tree.path("dest/.stowmere-tmp")));
    EXPECT_EQ(tree.names("victim"), std::vector<std::string>{"theirs.txt"});
}

TEST_F(SftpTest, TheJournalGrowsAtItsEndAndNeverThroughALink)
{
    auto destination = openDest();
    ASSERT_TRUE(destination);
    std::error_code error;
    {
        const auto appender = destination->openAppend(destination->root(), "journal", error);
        ASSERT_TRUE(appender) << error.message();
        EXPECT_EQ(appender->sizeAtOpen(), 0u);
        EXPECT_FALSE(appender->append("one\n"));
        EXPECT_FALSE(appender->append(std::string(200000, 'x') + '\n'));
    }
    {
        const auto appender = destination->openAppend(destination->root(), "journal", error);
        ASSERT_TRUE(appender) << error.message();
        EXPECT_EQ(appender->sizeAtOpen(), 200005u);
        EXPECT_FALSE(appender->append("three\n"));
    }
    EXPECT_EQ(tree.read("dest/journal"), "one\n" + std::string(200000, 'x') + "\nthree\n");
    EXPECT_EQ(std::filesystem::status(tree.path("dest/journal")).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    tree.file("victim.txt", "theirs");
    std::filesystem::create_symlink(tree.path("victim.txt"), tree.path("dest/planted"));
    EXPECT_FALSE(destination->openAppend(destination->root(), "planted", error));
    EXPECT_EQ(error, std::errc::too_many_symbolic_link_levels);
    tree.folder("dest/folder");
    EXPECT_FALSE(destination->openAppend(destination->root(), "folder", error));
    EXPECT_TRUE(error);
    EXPECT_EQ(tree.read("victim.txt"), "theirs");
}

TEST_F(SftpTest, CopiesOnAServerAreRecordedVerifiedAndHealed)
{
    tree.file("src/docs/a.txt", "alpha");
    tree.file("src/docs/b.txt", "bravo bravo");
    tree.file("src/docs/deep/c.txt", pattern(300000));
    namespace backup = stowmere::backup;
    const std::vector<std::string> items{tree.path("src/docs")};
    const auto backUp = [&](bool incremental) {
        backup::BackupSettings settings;
        settings.destination = server().url(tree.path("dest"));
        settings.incremental = incremental;
        stowmere::testing::RecordingObserver observer({true, true});
        std::atomic<bool> cancel{false};
        backup::BackupResult result = backup::BackupEngine(settings, observer, cancel).RunBackup(items);
        EXPECT_FALSE(result.copyFailed) << result.failureReason;
        EXPECT_TRUE(observer.errors.empty());
        return result;
    };
    const auto verify = [&] {
        backup::VerifySettings settings;
        settings.destination = server().url(tree.path("dest"));
        settings.items = items;
        struct : backup::VerifyObserver {
        } observer;
        std::atomic<bool> cancel{false};
        return backup::Verify(settings, observer, cancel);
    };

    EXPECT_EQ(backUp(false).filesCopied, 3u);
    EXPECT_TRUE(tree.exists("dest/.stowmere-manifest") || tree.exists("dest/.stowmere-manifest.journal"));
    backup::VerifyResult found = verify();
    EXPECT_EQ(found.outcome(), backup::VerifyResult::Outcome::AllMatch) << found.destinationError;
    EXPECT_EQ(found.counts.matched, 3u);

    // Rot on the server: one byte of a copy changed, its size and time as they were.
    const std::string rotten = tree.path("dest/docs/deep/c.txt");
    struct stat before {};
    ASSERT_EQ(::stat(rotten.c_str(), &before), 0);
    std::string bytes = tree.read("dest/docs/deep/c.txt");
    bytes[150000] = static_cast<char>(bytes[150000] ^ 0x20);
    tree.file("dest/docs/deep/c.txt", bytes);
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, rotten.c_str(), times, 0), 0);
    std::filesystem::remove(tree.path("dest/docs/b.txt"));

    found = verify();
    EXPECT_EQ(found.outcome(), backup::VerifyResult::Outcome::Faults);
    EXPECT_EQ(found.counts.damaged, 1u);
    EXPECT_EQ(found.counts.missing, 1u);
    ASSERT_FALSE(found.problems.empty());
    EXPECT_EQ(found.problems.front().path.rfind(server().url(tree.path("dest")), 0), 0u)
        << found.problems.front().path;

    const backup::BackupResult healing = backUp(true);
    EXPECT_EQ(healing.healed, 2u);
    EXPECT_EQ(healing.filesCopied, 2u);
    EXPECT_EQ(tree.read("dest/docs/deep/c.txt"), tree.read("src/docs/deep/c.txt"));
    EXPECT_EQ(tree.read("dest/docs/b.txt"), "bravo bravo");
    found = verify();
    EXPECT_EQ(found.outcome(), backup::VerifyResult::Outcome::AllMatch);
    EXPECT_EQ(found.counts.matched, 3u);
}

namespace {

/// Folders of files of every size a copy meets: empty, one piece, several pieces, and
/// larger than what the helpers take, with the sources' times in whole seconds apart.
std::vector<std::string> makeManyFiles(TestTree& tree)
{
    std::vector<std::string> names;
    for (int folder = 0; folder < 3; ++folder) {
        for (int file = 0; file < 90; ++file) {
            const std::size_t size = file % 30 == 7   ? 70000 + static_cast<std::size_t>(file)
                                     : file % 11 == 3 ? 0
                                                      : 100 + static_cast<std::size_t>(file * 37);
            const std::string name = "Data/d" + std::to_string(folder) + "/f" + std::to_string(100 + file);
            tree.file("src/" + name, pattern(size + static_cast<std::size_t>(folder)),
                      1'500'000'000 + file * 7);
            names.push_back(name);
        }
    }
    tree.file("src/Data/large.bin", pattern((std::size_t{3} << 20) + 5), 1'500'000'000);
    names.push_back("Data/large.bin");
    return names;
}

} // namespace

TEST_F(SftpTest, ManyFilesTravelAtOnceAndArriveWholeToldOnceAndRecorded)
{
    namespace backup = stowmere::backup;
    const std::vector<std::string> names = makeManyFiles(tree);
    // A folder stands where one of the files goes: it gives way, the file is copied.
    tree.file("dest/Data/d1/f140/inside.txt", "in the way");
    backup::BackupSettings settings;
    settings.destination = server().url(tree.path("dest"));
    stowmere::testing::RecordingObserver observer({true});
    std::atomic<bool> cancel{false};
    const backup::BackupResult result =
        backup::BackupEngine(settings, observer, cancel).RunBackup({tree.path("src/Data")});
    EXPECT_FALSE(result.copyFailed) << result.failureReason;
    EXPECT_TRUE(observer.errors.empty());
    EXPECT_EQ(result.filesCopied, names.size());
    for (const std::string& name : names) {
        ASSERT_EQ(tree.read("dest/" + name), tree.read("src/" + name)) << name;
        struct stat source {};
        struct stat copy {};
        ASSERT_EQ(::stat(tree.path("src/" + name).c_str(), &source), 0);
        ASSERT_EQ(::stat(tree.path("dest/" + name).c_str(), &copy), 0);
        EXPECT_EQ(copy.st_mtim.tv_sec, source.st_mtim.tv_sec) << name;
    }
    EXPECT_FALSE(tree.exists("dest/.stowmere-tmp"));
    // Each copy is told once, whichever thread made it.
    for (const std::string folder : {"d0", "d1", "d2"}) {
        std::vector<std::string> told;
        for (const std::string& source : observer.sources)
            if (source.find("/Data/" + folder + "/") != std::string::npos)
                told.push_back(source);
        std::sort(told.begin(), told.end());
        EXPECT_EQ(std::unique(told.begin(), told.end()), told.end()) << folder;
        EXPECT_EQ(told.size(), 90u) << folder;
    }
    // The hashes the writers made of what they sent are those of the copies.
    backup::VerifySettings check;
    check.destination = settings.destination;
    check.items = {tree.path("src/Data")};
    struct : backup::VerifyObserver {
    } quiet;
    const backup::VerifyResult verified = backup::Verify(check, quiet, cancel);
    EXPECT_EQ(verified.outcome(), backup::VerifyResult::Outcome::AllMatch)
        << (verified.problems.empty() ? verified.destinationError : verified.problems.front().path);
    EXPECT_EQ(verified.counts.matched, names.size());
    EXPECT_EQ(verified.counts.unrecorded, 0u);
}

TEST_F(SftpTest, ACancelAmidManyWritersLeavesOnlyWholeCopiesAndTheNextRunCompletes)
{
    namespace backup = stowmere::backup;
    const std::vector<std::string> names = makeManyFiles(tree);
    backup::BackupSettings settings;
    settings.destination = server().url(tree.path("dest"));
    stowmere::testing::RecordingObserver observer({true});
    std::atomic<bool> cancel{false};
    observer.onFileCopied = [&cancel](std::uint64_t count) {
        if (count == 40)
            cancel = true;
    };
    const backup::BackupResult stopped =
        backup::BackupEngine(settings, observer, cancel).RunBackup({tree.path("src/Data")});
    EXPECT_TRUE(stopped.cancelled);
    EXPECT_LT(stopped.filesCopied, names.size());
    std::size_t there = 0;
    for (const std::string& name : names) {
        if (!tree.exists("dest/" + name))
            continue;
        ++there;
        EXPECT_EQ(tree.read("dest/" + name), tree.read("src/" + name)) << name;
    }
    EXPECT_GE(there, 40u);
    for (const std::string folder : {"dest/Data/d0", "dest/Data/d1", "dest/Data/d2"}) {
        if (tree.exists(folder)) {
            EXPECT_EQ(tree.countStartingWith(folder, ".stowmere-tmp-"), 0u) << folder;
        }
    }

    settings.incremental = true;
    stowmere::testing::RecordingObserver again({true});
    std::atomic<bool> go{false};
    const backup::BackupResult rest =
        backup::BackupEngine(settings, again, go).RunBackup({tree.path("src/Data")});
    EXPECT_FALSE(rest.copyFailed) << rest.failureReason;
    EXPECT_EQ(rest.filesCopied + there, names.size());
    for (const std::string& name : names)
        EXPECT_EQ(tree.read("dest/" + name), tree.read("src/" + name)) << name;
}

namespace {

/// Files of a folder issued through one writer before any is collected, as a run issues
/// them; sizes from empty to several pieces.
struct Batch {
    std::vector<std::string> names;
    std::vector<std::unique_ptr<PendingWrite>> pending;
    std::vector<CopyOutcome> outcomes;
};

Batch makeBatch(TestTree& tree, int count)
{
    Batch batch;
    for (int at = 0; at < count; ++at) {
        const std::string name = "f" + std::to_string(100 + at);
        const std::size_t size =
            at % 9 == 4 ? 200000 + static_cast<std::size_t>(at) : static_cast<std::size_t>(at * 53);
        tree.file("src/" + name, pattern(size + static_cast<std::size_t>(at % 7)), 1'500'000'000 + at);
        batch.names.push_back(name);
    }
    return batch;
}

void collectAll(DestinationWriter& writer, Batch& batch)
{
    for (auto& pending : batch.pending)
        batch.outcomes.push_back(writer.collect(std::move(pending)));
}

} // namespace

TEST_F(SftpTest, AFailureAmidIssuedWritesIsToldOnItsOwnFileAndTheOthersArriveWhole)
{
    Batch batch = makeBatch(tree, 60);
    // Nothing can replace a folder that holds something: the 31st copy fails at its rename,
    // long after the copies behind it were issued.
    tree.file("dest/Data/f130/inside.txt", "in the way");
    auto destination = openDest();
    ASSERT_TRUE(destination);
    ASSERT_FALSE(destination->prepareTemporaries());
    std::error_code error;
    const FolderHandle folder = destination->openFolder("Data", error);
    ASSERT_TRUE(folder) << error.message();
    const auto writer = destination->writer();
    for (const std::string& name : batch.names)
        batch.pending.push_back(writer->start(requestFor(folder, name, tree.path("src/" + name))));
    collectAll(*writer, batch);
    for (std::size_t at = 0; at < batch.names.size(); ++at) {
        const std::string& name = batch.names[at];
        if (name == "f130") {
            EXPECT_EQ(batch.outcomes[at].status, CopyOutcome::Status::DestinationFailed);
            EXPECT_EQ(tree.read("dest/Data/f130/inside.txt"), "in the way");
            continue;
        }
        ASSERT_EQ(batch.outcomes[at].status, CopyOutcome::Status::Copied) << name;
        EXPECT_EQ(batch.outcomes[at].bytes, tree.read("src/" + name).size()) << name;
        EXPECT_EQ(tree.read("dest/Data/" + name), tree.read("src/" + name)) << name;
        // The time read back with the close is the one the copy has.
        struct stat copy {};
        ASSERT_EQ(::stat(tree.path("dest/Data/" + name).c_str(), &copy), 0);
        EXPECT_TRUE(batch.outcomes[at].modifiedKept) << name;
        EXPECT_EQ(batch.outcomes[at].modified.tv_sec, copy.st_mtim.tv_sec) << name;
        EXPECT_EQ(copy.st_mtim.tv_sec, 1'500'000'000 + static_cast<long>(at)) << name;
    }
    destination->releaseTemporaries();
    EXPECT_FALSE(tree.exists("dest/.stowmere-tmp"));
}

TEST_F(SftpTest, ACancelAmidIssuedWritesLeavesWholeCopiesOrNone)
{
    Batch batch = makeBatch(tree, 80);
    tree.file("dest/f150", "the old copy");
    auto destination = openDest();
    ASSERT_TRUE(destination);
    ASSERT_FALSE(destination->prepareTemporaries());
    const auto writer = destination->writer();
    std::atomic<int> confirmed{0};
    for (const std::string& name : batch.names) {
        WriteRequest request = requestFor(destination->root(), name, tree.path("src/" + name));
        // Cancelled once some twenty writes are confirmed, wherever that falls.
        request.progress = [&confirmed](std::uint64_t, std::uint64_t) { return ++confirmed < 20; };
        batch.pending.push_back(writer->start(std::move(request)));
    }
    collectAll(*writer, batch);
    std::size_t copied = 0;
    for (std::size_t at = 0; at < batch.names.size(); ++at) {
        const std::string& name = batch.names[at];
        const CopyOutcome& outcome = batch.outcomes[at];
        if (outcome.status == CopyOutcome::Status::Copied) {
            ++copied;
            EXPECT_EQ(tree.read("dest/" + name), tree.read("src/" + name)) << name;
            continue;
        }
        EXPECT_EQ(outcome.status, CopyOutcome::Status::Cancelled) << name;
        if (name == "f150")
            EXPECT_EQ(tree.read("dest/f150"), "the old copy");
        else
            EXPECT_FALSE(tree.exists("dest/" + name)) << name;
    }
    EXPECT_LT(copied, batch.names.size());
    EXPECT_TRUE(tree.names("dest/.stowmere-tmp").empty());
}

TEST_F(SftpTest, AConnectionKilledAmidIssuedWritesLeavesNoPartialNameAndTheNextRunCompletes)
{
    Batch batch = makeBatch(tree, 80);
    tree.file("dest/f120", "the old copy");
    {
        auto destination = openDest();
        ASSERT_TRUE(destination);
        ASSERT_FALSE(destination->prepareTemporaries());
        const auto writer = destination->writer();
        bool dropped = false;
        for (const std::string& name : batch.names) {
            WriteRequest request = requestFor(destination->root(), name, tree.path("src/" + name));
            request.progress = [&](std::uint64_t, std::uint64_t) {
                if (!dropped)
                    server().dropConnections();
                dropped = true;
                return true;
            };
            batch.pending.push_back(writer->start(std::move(request)));
        }
        collectAll(*writer, batch);
        std::size_t failed = 0;
        for (std::size_t at = 0; at < batch.names.size(); ++at) {
            const std::string& name = batch.names[at];
            if (batch.outcomes[at].status == CopyOutcome::Status::Copied) {
                EXPECT_EQ(tree.read("dest/" + name), tree.read("src/" + name)) << name;
                continue;
            }
            ++failed;
            EXPECT_EQ(batch.outcomes[at].status, CopyOutcome::Status::DestinationFailed) << name;
            EXPECT_NE(batch.outcomes[at].error.message().find("127.0.0.1"), std::string::npos)
                << batch.outcomes[at].error.message();
            if (name == "f120")
                EXPECT_EQ(tree.read("dest/f120"), "the old copy");
            else
                EXPECT_FALSE(tree.exists("dest/" + name)) << name;
        }
        EXPECT_GT(failed, 0u);
    }
    // The next run clears what the killed one left under way and copies everything.
    namespace backup = stowmere::backup;
    backup::BackupSettings settings;
    settings.destination = server().url(tree.path("dest"));
    settings.incremental = true;
    stowmere::testing::RecordingObserver observer({true});
    std::atomic<bool> cancel{false};
    std::filesystem::remove(tree.path("src/f120"));
    tree.file("src/f120", "the new copy of f120", 1'600'000'000);
    const backup::BackupResult result =
        backup::BackupEngine(settings, observer, cancel).RunBackup({tree.path("src")});
    EXPECT_FALSE(result.copyFailed) << result.failureReason;
    for (const std::string& name : batch.names)
        EXPECT_EQ(tree.read("dest/src/" + name), tree.read("src/" + name)) << name;
    EXPECT_FALSE(tree.exists("dest/.stowmere-tmp"));
}

TEST_F(SftpTest, FoldersGetTheirBitsOwnersAndTimesDepthByDepth)
{
    namespace backup = stowmere::backup;
    tree.file("src/Top/a/b/c/file.txt", "deep", 1'500'000'000);
    tree.file("src/Top/a/x/file.txt", "beside", 1'500'000'000);
    tree.file("src/Top/shared/file.txt", "shared", 1'500'000'000);
    const std::vector<std::pair<std::string, mode_t>> folders{
        {"Top/a/b/c", 0500}, {"Top/a/b", 0750}, {"Top/a/x", 0711}, {"Top/a", 0755}, {"Top/shared", 02775}};
    for (const auto& [folder, mode] : folders) {
        ASSERT_EQ(::chmod(tree.path("src/" + folder).c_str(), mode), 0);
        const timespec times[2] = {{1'400'000'000, 0}, {1'400'000'000 + static_cast<long>(mode), 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, tree.path("src/" + folder).c_str(), times, 0), 0);
    }
    backup::BackupSettings settings;
    settings.destination = server().url(tree.path("dest"));
    stowmere::testing::RecordingObserver observer({true});
    std::atomic<bool> cancel{false};
    const backup::BackupResult result =
        backup::BackupEngine(settings, observer, cancel).RunBackup({tree.path("src/Top")});
    EXPECT_FALSE(result.copyFailed) << result.failureReason;
    for (const auto& [folder, mode] : folders) {
        struct stat copy {};
        ASSERT_EQ(::lstat(tree.path("dest/" + folder).c_str(), &copy), 0) << folder;
        EXPECT_TRUE(S_ISDIR(copy.st_mode)) << folder;
        EXPECT_EQ(copy.st_mode & 07777, mode) << folder;
        EXPECT_EQ(copy.st_mtim.tv_sec, 1'400'000'000 + static_cast<long>(mode)) << folder;
    }
    EXPECT_EQ(tree.read("dest/Top/a/b/c/file.txt"), "deep");
    // Made writable again for the folder's removal.
    ::chmod(tree.path("src/Top/a/b/c").c_str(), 0700);
    ::chmod(tree.path("dest/Top/a/b/c").c_str(), 0700);
}

// A folder's status comes with the listing of the folder holding it: what changed since,
// by this destination or on the server, is looked at anew.
TEST_F(SftpTest, AFolderSeenInAListingIsToldAsItIsNow)
{
    tree.folder("dest/kept");
    tree.folder("dest/moved");
    tree.folder("dest/gone");
    ::chmod(tree.path("dest/kept").c_str(), 0755);
    auto destination = openDest();
    ASSERT_TRUE(destination);
    std::error_code error;
    ASSERT_EQ(destination->list(destination->root(), error).size(), 3u) << error.message();
    const FolderHandle kept = destination->openFolder(destination->root(), "kept", error);
    const FolderHandle moved = destination->openFolder(destination->root(), "moved", error);
    const FolderHandle gone = destination->openFolder(destination->root(), "gone", error);
    ASSERT_TRUE(kept && moved && gone) << error.message();
    EXPECT_FALSE(destination->setMode(kept, 0700));
    EXPECT_EQ(destination->status(kept).mode, 0700u);
    EXPECT_FALSE(destination->rename(destination->root(), "moved", destination->root(), "elsewhere"));
    EXPECT_EQ(destination->status(moved).kind, DestinationKind::Missing);
    std::filesystem::remove(tree.path("dest/gone"));
    tree.file("dest/gone", "a file now");
    // Told once from the listing; a second look asks the server.
    EXPECT_EQ(destination->status(gone).kind, DestinationKind::Folder);
    EXPECT_EQ(destination->status(gone).kind, DestinationKind::File);
}

// The folders an incremental run reaches are known from the listings it makes: one turned
// into a link on the server since the last run is still never followed.
TEST_F(SftpTest, AnIncrementalRunFollowsNoLinkPlantedWhereAListedFolderWas)
{
    namespace backup = stowmere::backup;
    tree.file("src/Top/a/x/file.txt", "x", 1'500'000'000);
    tree.file("src/Top/b/file.txt", "b", 1'500'000'000);
    backup::BackupSettings settings;
    settings.destination = server().url(tree.path("dest"));
    stowmere::testing::RecordingObserver observer({true});
    std::atomic<bool> cancel{false};
    const backup::BackupResult first =
        backup::BackupEngine(settings, observer, cancel).RunBackup({tree.path("src/Top")});
    ASSERT_FALSE(first.copyFailed) << first.failureReason;
    tree.file("outside/file.txt", "theirs");
    std::filesystem::remove_all(tree.path("dest/Top/b"));
    std::filesystem::create_symlink(tree.path("outside"), tree.path("dest/Top/b"));
    for (const std::string name : {"src/Top/b/file.txt", "src/Top/a/x/file.txt"}) {
        std::filesystem::remove(tree.path(name));
        tree.file(name, name + ", changed", 1'600'000'000);
    }
    settings.incremental = true;
    stowmere::testing::RecordingObserver again({true});
    const backup::BackupResult second =
        backup::BackupEngine(settings, again, cancel).RunBackup({tree.path("src/Top")});
    EXPECT_FALSE(second.copyFailed) << second.failureReason;
    EXPECT_FALSE(second.refused) << second.refusal;
    EXPECT_EQ(second.filesCopied, 2u);
    EXPECT_EQ(tree.read("outside/file.txt"), "theirs");
    EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::symlink_status(tree.path("dest/Top/b"))));
    EXPECT_EQ(tree.read("dest/Top/b/file.txt"), "src/Top/b/file.txt, changed");
    EXPECT_EQ(tree.read("dest/Top/a/x/file.txt"), "src/Top/a/x/file.txt, changed");
}

TEST_F(SftpTest, AFolderFoundMissingIsFoundOnceMadeOrMovedIn)
{
    tree.folder("dest/elsewhere/sub");
    auto destination = openDest();
    ASSERT_TRUE(destination);
    std::error_code error;
    const FolderHandle root = destination->openFolder("", error);
    ASSERT_TRUE(root) << error.message();

    EXPECT_FALSE(destination->openFolder("new/deep", error));
    EXPECT_EQ(error, std::errc::no_such_file_or_directory);
    EXPECT_FALSE(destination->openFolder(root, "new", error));
    EXPECT_EQ(error, std::errc::no_such_file_or_directory);
    bool created = false;
    const FolderHandle made = destination->makeFolder(root, "new", 0755, created, error);
    ASSERT_TRUE(made) << error.message();
    EXPECT_TRUE(created);
    EXPECT_TRUE(destination->openFolder("new", error)) << error.message();
    EXPECT_FALSE(destination->openFolder("new/deep", error));
    ASSERT_TRUE(destination->makeFolder(made, "deep", 0755, created, error)) << error.message();
    EXPECT_TRUE(destination->openFolder("new/deep", error)) << error.message();

    EXPECT_FALSE(destination->openFolder("moved/sub", error));
    EXPECT_EQ(error, std::errc::no_such_file_or_directory);
    ASSERT_FALSE(destination->rename(root, "elsewhere", root, "moved"));
    EXPECT_TRUE(destination->openFolder("moved/sub", error)) << error.message();
    EXPECT_TRUE(destination->openFolder(root, "moved", error)) << error.message();
    EXPECT_FALSE(destination->openFolder("elsewhere", error));
}

namespace {

/// A tree deeper than wide: three levels of folders with files, and a chain of empty ones,
/// the folders' bits and times set apart from what a new folder gets.
std::vector<std::string> makeDeepTree(TestTree& tree, std::vector<std::string>& folders)
{
    std::vector<std::string> files;
    for (int a = 0; a < 3; ++a) {
        for (int b = 0; b < 3; ++b) {
            for (int c = 0; c < 2; ++c) {
                const std::string folder =
                    "Deep/a" + std::to_string(a) + "/b" + std::to_string(b) + "/c" + std::to_string(c);
                for (int file = 0; file < 3; ++file) {
                    const std::string name = folder + "/f" + std::to_string(file);
                    tree.file("src/" + name, pattern(static_cast<std::size_t>(10 + a * 300 + b * 30 + file)),
                              1'400'000'000 + a * 100 + b * 10 + file);
                    files.push_back(name);
                }
            }
        }
    }
    tree.folder("src/Deep/e1/e2/e3");
    folders = {"Deep/e1/e2/e3", "Deep/e1/e2", "Deep/e1", "Deep/a2/b1/c0", "Deep/a1/b2", "Deep/a0"};
    mode_t mode = 0700;
    std::time_t when = 1'300'000'000;
    for (const std::string& folder : folders) {
        ::chmod(tree.path("src/" + folder).c_str(), mode);
        tree.setModified("src/" + folder, when);
        mode = mode == 0700 ? 0750 : 0700;
        when += 3600;
    }
    return files;
}

/// A full copy of the deep tree, then an incremental run that finds nothing to copy.
/// Servers that keep no bits on folders (rclone) are not asked about them.
void expectDeepTreeArrivesWhole(TestTree& tree, const std::string& url, bool folderBits)
{
    namespace backup = stowmere::backup;
    std::vector<std::string> folders;
    const std::vector<std::string> files = makeDeepTree(tree, folders);
    backup::BackupSettings settings;
    settings.destination = url;
    stowmere::testing::RecordingObserver observer({true});
    std::atomic<bool> cancel{false};
    const backup::BackupResult result =
        backup::BackupEngine(settings, observer, cancel).RunBackup({tree.path("src/Deep")});
    EXPECT_FALSE(result.copyFailed) << result.failureReason;
    EXPECT_TRUE(observer.errors.empty()) << observer.errors.front();
    EXPECT_EQ(result.filesCopied, files.size());
    for (const std::string& name : files) {
        ASSERT_EQ(tree.read("dest/" + name), tree.read("src/" + name)) << name;
        struct stat source {};
        struct stat copy {};
        ASSERT_EQ(::stat(tree.path("src/" + name).c_str(), &source), 0);
        ASSERT_EQ(::stat(tree.path("dest/" + name).c_str(), &copy), 0);
        EXPECT_EQ(copy.st_mtim.tv_sec, source.st_mtim.tv_sec) << name;
    }
    // The empty folders too: each one's answer came before its bits and times were given.
    for (const std::string& folder : folders) {
        struct stat source {};
        struct stat copy {};
        ASSERT_EQ(::stat(tree.path("src/" + folder).c_str(), &source), 0);
        ASSERT_EQ(::stat(tree.path("dest/" + folder).c_str(), &copy), 0) << folder;
        EXPECT_TRUE(S_ISDIR(copy.st_mode)) << folder;
        if (folderBits) {
            EXPECT_EQ(copy.st_mode & 07777, source.st_mode & 07777) << folder;
            EXPECT_EQ(copy.st_mtim.tv_sec, source.st_mtim.tv_sec) << folder;
        }
    }
    EXPECT_FALSE(tree.exists("dest/.stowmere-tmp"));

    settings.incremental = true;
    stowmere::testing::RecordingObserver again({true});
    const backup::BackupResult nothing =
        backup::BackupEngine(settings, again, cancel).RunBackup({tree.path("src/Deep")});
    EXPECT_FALSE(nothing.copyFailed) << nothing.failureReason;
    EXPECT_EQ(nothing.filesCopied, 0u);
}

} // namespace

TEST_F(SftpTest, ADeepNewTreeArrivesWholeWithItsFoldersBitsAndTimes)
{
    expectDeepTreeArrivesWhole(tree, server().url(tree.path("dest")), true);
}

// rclone may work on requests out of order: no folder is asked for before its parent is made.
TEST_F(RcloneTest, ADeepNewTreeArrivesWhole)
{
    expectDeepTreeArrivesWhole(tree, server().url(tree.path("dest")), false);
}

TEST_F(SftpTest, AFolderThatCannotBeMadeFailsWhatGoesBelowItWithItsOwnReason)
{
    tree.file("src/file.txt", "a file");
    auto destination = openDest();
    ASSERT_TRUE(destination);
    std::error_code error;
    EXPECT_FALSE(destination->openFolder("made", error));
    bool created = false;
    const FolderHandle made = destination->makeFolder(destination->root(), "made", 0755, created, error);
    ASSERT_TRUE(made) << error.message();
    EXPECT_TRUE(created);
    // Planted before the request for it reaches the server, which then refuses it.
    tree.file("dest/made", "planted");
    const FolderHandle below = destination->makeFolder(made, "below", 0755, created, error);
    ASSERT_TRUE(below) << error.message();
    const FolderHandle deepest = destination->makeFolder(below, "deepest", 0700, created, error);
    ASSERT_TRUE(deepest) << error.message();

    const CopyOutcome outcome = write(*destination, deepest, "file.txt", tree.path("src/file.txt"));
    EXPECT_EQ(outcome.status, CopyOutcome::Status::DestinationFailed);
    EXPECT_EQ(outcome.error, std::errc::file_exists) << outcome.error.message();
    std::string failed;
    EXPECT_EQ(destination->awaitFolder("made/below/deepest", failed), std::errc::file_exists);
    EXPECT_EQ(failed, "made");
    EXPECT_FALSE(destination->openFolder("made/below", error));
    EXPECT_EQ(error, std::errc::file_exists) << error.message();
    EXPECT_FALSE(destination->makeFolder(below, "more", 0755, created, error));
    EXPECT_EQ(error, std::errc::file_exists) << error.message();
    EXPECT_EQ(tree.read("dest/made"), "planted");
    EXPECT_EQ(tree.names("dest"), std::vector<std::string>{"made"});

    // A sibling made afterwards is made; the failure stays with its own folder.
    EXPECT_FALSE(destination->openFolder("other", error));
    const FolderHandle other = destination->makeFolder(destination->root(), "other", 0755, created, error);
    ASSERT_TRUE(other) << error.message();
    EXPECT_TRUE(write(*destination, other, "file.txt", tree.path("src/file.txt")).succeeded());
    EXPECT_EQ(tree.read("dest/other/file.txt"), "a file");
}

TEST_F(SftpTest, AFileStandingWhereANewFolderGoesStopsTheRunOnThatFolder)
{
    namespace backup = stowmere::backup;
    // More files than a run issues ahead, so the first is told while the walk is still in
    // the top folder, before the folder below is made.
    for (int file = 0; file < 300; ++file)
        tree.file("src/Top/f" + std::to_string(1000 + file), pattern(static_cast<std::size_t>(file)));
    tree.file("src/Top/sub/g", "below");
    tree.file("src/Top/sub/deeper/h", "further below");
    backup::BackupSettings settings;
    settings.destination = server().url(tree.path("dest"));
    stowmere::testing::RecordingObserver observer({true});
    std::atomic<bool> cancel{false};
    observer.onFileCopied = [this](std::uint64_t count) {
        if (count == 1)
            tree.file("dest/Top/sub", "planted");
    };
    const backup::BackupResult result =
        backup::BackupEngine(settings, observer, cancel).RunBackup({tree.path("src/Top")});
    EXPECT_TRUE(result.copyFailed);
    EXPECT_EQ(result.failedFile, tree.path("src/Top/sub"));
    EXPECT_EQ(result.failureReason, std::make_error_code(std::errc::file_exists).message());
    ASSERT_EQ(observer.errors.size(), 1u);
    EXPECT_NE(observer.errors[0].find(tree.path("src/Top/sub")), std::string::npos) << observer.errors[0];
    EXPECT_EQ(tree.read("dest/Top/sub"), "planted");
    // What was copied is whole; nothing is left under a temporary name.
    std::size_t there = 0;
    for (int file = 0; file < 300; ++file) {
        const std::string name = "Top/f" + std::to_string(1000 + file);
        if (!tree.exists("dest/" + name))
            continue;
        ++there;
        EXPECT_EQ(tree.read("dest/" + name), tree.read("src/" + name)) << name;
    }
    EXPECT_GE(there, 1u);
    EXPECT_EQ(tree.countStartingWith("dest/Top", ".stowmere-tmp-"), 0u);
    EXPECT_FALSE(tree.exists("dest/.stowmere-tmp"));
}

TEST_F(SftpTest, ACancelAmidFoldersNotYetAnsweredLeavesOnlyWholeCopies)
{
    namespace backup = stowmere::backup;
    std::vector<std::string> names;
    for (int a = 0; a < 10; ++a) {
        for (int b = 0; b < 10; ++b) {
            for (int file = 0; file < 4; ++file) {
                const std::string name =
                    "Many/a" + std::to_string(a) + "/b" + std::to_string(b) + "/f" + std::to_string(file);
                tree.file("src/" + name, pattern(static_cast<std::size_t>(100 + a * 64 + b * 8 + file)));
                names.push_back(name);
            }
        }
    }
    backup::BackupSettings settings;
    settings.destination = server().url(tree.path("dest"));
    stowmere::testing::RecordingObserver observer({true});
    std::atomic<bool> cancel{false};
    observer.onFileCopied = [&cancel](std::uint64_t count) {
        if (count == 30)
            cancel = true;
    };
    const backup::BackupResult stopped =
        backup::BackupEngine(settings, observer, cancel).RunBackup({tree.path("src/Many")});
    EXPECT_TRUE(stopped.cancelled);
    EXPECT_FALSE(stopped.copyFailed) << stopped.failureReason;
    EXPECT_TRUE(observer.errors.empty()) << observer.errors.front();
    std::size_t there = 0;
    for (const std::string& name : names) {
        if (!tree.exists("dest/" + name))
            continue;
        ++there;
        EXPECT_EQ(tree.read("dest/" + name), tree.read("src/" + name)) << name;
    }
    EXPECT_GE(there, 30u);
    EXPECT_LT(there, names.size());
    EXPECT_FALSE(tree.exists("dest/.stowmere-tmp"));

    settings.incremental = true;
    stowmere::testing::RecordingObserver again({true});
    std::atomic<bool> go{false};
    const backup::BackupResult rest =
        backup::BackupEngine(settings, again, go).RunBackup({tree.path("src/Many")});
    EXPECT_FALSE(rest.copyFailed) << rest.failureReason;
    EXPECT_EQ(rest.filesCopied + there, names.size());
    for (const std::string& name : names)
        EXPECT_EQ(tree.read("dest/" + name), tree.read("src/" + name)) << name;
}
