#pragma once

// The download host of a keyed launcher's tests: a real HTTP server (http_test_server.h) that
// serves a signed release the way the publisher lays it out, both ways at once. The test
// publishes the manifests and the files at the layout's names, as an unkeyed launcher reads
// them; every download a published manifest lists is then also served as its object
// (object_path.h), with the bytes the layout serves under its name. So a test that serves a
// tampered or cut file at the layout's name serves it to a keyed launcher too, which fetches
// objects only. A host that serves ObjectsOnly keeps what the test publishes below the host
// path to make the objects from, and serves the roots and the objects alone: a keyed launcher
// that asked for a file at the layout's name would find nothing there.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "src/core/release/object_path.h"
#include "src/core/release/release_manifest.h"
#include "src/helpers/trust/sha256_file.h"
#include "tests/support/http_test_server.h"

class ReleaseHost : public HttpTestServer {
public:
    enum class Serves { LayoutAndObjects, ObjectsOnly };

    // The host path and game name the task tests use ("vt", "vantorel").
    explicit ReleaseHost(const std::string& address, const std::vector<Rule>& rules = {},
                         Serves serves = Serves::LayoutAndObjects)
        : HttpTestServer(address, rules), serves_(serves) {}
    ReleaseHost(const std::string& address, Serves serves) : ReleaseHost(address, {}, serves) {}

    void Publish(const std::string& remotePath, const std::string& bytes) const override {
        if (serves_ == Serves::ObjectsOnly && !IsRoot(remotePath) &&
            remotePath.rfind(hostPath_ + "/", 0) == 0)
            staged_[remotePath] = bytes;
        else
            HttpTestServer::Publish(remotePath, bytes);
        PublishObjects();
    }

    // Where the layout keeps a manifest's download `name`.
    std::string LayoutPath(ManifestKind kind, const std::string& name) const {
        if (kind == ManifestKind::Launcher) return hostPath_ + "/" + name;
        if (name == "full.cab") return hostPath_ + "/" + game_ + "_full/full.cab";
        std::string path = hostPath_ + "/" + game_ + "_patch/" + name;
        for (char& c : path)
            if (c == '\\') c = '/';
        return path;
    }

    // The object path of `bytes` as a request target, for rules ("/vt/vantorel_objects/..").
    static std::string ObjectTarget(const std::string& bytes, const std::string& hostPath = "vt",
                                    const std::string& game = "vantorel") {
        Sha256Digest digest{};
        ManifestFile file{};
        char object[1024];
        if (!HashBytes(bytes.data(), bytes.size(), &digest)) return {};
        std::memcpy(file.sha256, digest.bytes, sizeof file.sha256);
        return ObjectPath(hostPath.c_str(), game.c_str(), file, object, sizeof object)
                   ? "/" + std::string(object)
                   : std::string();
    }

private:
    bool IsRoot(const std::string& remotePath) const {
        return remotePath == hostPath_ + "/launcher.manifest" ||
               remotePath == hostPath_ + "/" + game_ + "_patch/game.manifest";
    }

    // What the test published at a layout path, served or staged; whether there is any.
    bool LayoutBytes(const std::string& path, std::string* bytes) const {
        const auto staged = staged_.find(path);
        if (staged != staged_.end()) {
            *bytes = staged->second;
            return true;
        }
        if (!IsPublished(path)) return false;
        *bytes = Published(path);
        return true;
    }

    void PublishObjects() const {
        const struct {
            ManifestKind kind;
            std::string path;
        } roots[] = {{ManifestKind::Launcher, hostPath_ + "/launcher.manifest"},
                     {ManifestKind::Game, hostPath_ + "/" + game_ + "_patch/game.manifest"}};
        for (const auto& root : roots) {
            const std::string text = Published(root.path);
            ReleaseManifest manifest;
            if (text.empty() ||
                !manifest.Parse(reinterpret_cast<const uint8_t*>(text.data()), text.size()))
                continue;
            for (const ManifestFile& file : manifest.Downloads()) {
                std::string bytes;
                char object[1024];
                if (LayoutBytes(LayoutPath(root.kind, file.name), &bytes) &&
                    ObjectPath(hostPath_.c_str(), game_.c_str(), file, object, sizeof object))
                    HttpTestServer::Publish(object, bytes);
            }
        }
    }

    Serves serves_;
    std::string hostPath_ = "vt";
    std::string game_ = "vantorel";
    mutable std::map<std::string, std::string> staged_;
};
