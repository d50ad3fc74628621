#pragma once
// Two peers in one process: models A and B with a view each, both with shared-key tables, joined by
// emit functions that replay every message on the other view (as a host would carry them). What each
// side sent is recorded; ZV_PEER_SEEDS=<dir> writes the messages there as fuzz seeds. Header-only: it
// uses the library, which the support library does not link.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/ZBaseModel.h"
#include "core/ZBaseView.h"
#include "core/ZDB.h"
#include "core/ZSelectionSet.h"
#include "core/ZSharedKey.h"
#include "support/GraphicsTest.h"
#include "support/PeerMessages.h"
#include "zelvar/zc.h"
#include "zelvar/zcx.h"

namespace zvtest {

class PeerPairTest : public GraphicsTest {
 protected:
  struct Peer {
    PeerPairTest* pair = nullptr;
    std::unique_ptr<ZBaseModel> model;
    std::unique_ptr<ZBaseView> view;
    ZSelectionSet* selection = nullptr;
    Peer* other = nullptr;
    std::vector<std::string> sent;  // every message, whole (binary ones with their bytes)
    unsigned char window = 0;
  };

  void SetUp() override {
    GraphicsTest::SetUp();
    db = std::make_unique<ZDB>();
    db->Init();
    make(a, "a");
    make(b, "b");
    a.other = &b;
    b.other = &a;
  }
  void TearDown() override {
    writeSeeds();
    for (Peer* p : {&b, &a}) {
      p->view.reset();
      p->model.reset();
      ZCX_Register_Window(&p->window, 0, 0);
    }
    db.reset();
    GraphicsTest::TearDown();
  }

  static void carry(const char* message, unsigned int length, void* data) {
    Peer* from = static_cast<Peer*>(data);
    const std::size_t size = length ? length : std::strlen(message);
    from->sent.emplace_back(message, size);
    if (from->pair->carrying) ReplayPeerMessage(*from->other->view, message, length);
  }

  // Names of the messages a peer sent, in order.
  static std::vector<std::string> names(const Peer& p) {
    std::vector<std::string> out;
    for (const std::string& m : p.sent) out.push_back(m.substr(0, m.find(' ')));
    return out;
  }

  // Every object below a segment (itself first) in search order.
  static std::vector<long> walk(long segment) {
    std::vector<long> keys{segment};
    for (const auto& item : contents((pathOf(segment) + "/...").c_str(), "segment, include, geometry"))
      if (item.second != segment) keys.push_back(item.second);
    return keys;
  }

  Peer a, b;
  bool carrying = true;
  std::unique_ptr<ZDB> db;

 private:
  void make(Peer& p, const char* instance) {
    p.pair = this;
    p.model = std::make_unique<ZBaseModel>();
    p.model->Init();
    ZCX_Register_Window(&p.window, 64, 64);
    p.view = std::make_unique<ZBaseView>(p.model.get(), nullptr, "image", instance, &p.window);
    p.view->Init();
    p.selection = new ZSelectionSet(p.view.get());
    p.selection->Init();
    p.view->SetSelection(p.selection);  // the view deletes it
    p.view->StartSharedKey();
    p.view->GetSharedKey()->Reset();
    // The receiving host numbers what it reads (a peer's own EmitSegment would install these too).
    p.view->GetSharedKey()->SetupStreamToolkit(p.model->GetStreamFileTK());
    p.view->SetEmitMessageFunction(&PeerPairTest::carry, &p);
  }

  void writeSeeds() {
    const char* dir = std::getenv("ZV_PEER_SEEDS");
    if (!dir) return;
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    int n = 0;
    for (const Peer* p : {&a, &b})
      for (const std::string& m : p->sent) {
        const std::string path = std::string(dir) + "/" + info->name() + "_" + std::to_string(n++);
        if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
          std::fwrite(m.data(), 1, m.size(), f);
          std::fclose(f);
        }
      }
  }
};

}  // namespace zvtest
