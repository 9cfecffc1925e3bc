// Proves the listeners' calls into the administration side (TAdminSide): an
// admin path is answered 404 "Invalid admin command: " while no side is
// registered and while the registered side serves no commands (its methods'
// empty defaults), and reaches the side once it serves them; a side that
// overrides only one push gets that push and ignores the others.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

#include "platform/net/connection.h"
#include "platform/net/http_message.h"
#include "server/core/admin_side.h"
#include "server/players/front/connection_context.h"
#include "server/players/front/http_router.h"

namespace {

struct ServesNothing : TAdminSide {};

struct ServesCommands : TAdminSide {
  bool AdminCommandGet(TConnContext&, const THTTPRequest& Request, THTTPResponse& Response, bool) override {
    Response.status = 200;
    Response.body = "served " + Request.document;
    return true;
  }
  void BroadcastStatusUpdate() override { ++statusPushes; }
  int statusPushes = 0;
};

struct SideGuard {
  ~SideGuard() { RegisterAdminSide(nullptr); }
};

}  // namespace

TEST(AdminSideRouting, AdminPathsReachTheSideOnlyWhenItServesThem) {
  SideGuard guard;
  int sv[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, sv), 0);
  TNetConnection net(sv[0], "10.0.0.1", 1, "10.0.0.2", 2);
  TConnContext ctx(net, TListenerKind::lkHTTP, 8080);
  auto ask = [&] {
    THTTPRequest request;
    request.method = "GET";
    request.document = "/admin/status";
    THTTPResponse response;
    HTTPServerEvents::OnCommandGet(ctx, request, response);
    return response;
  };
  struct Case {
    const char* name;
    std::shared_ptr<TAdminSide> side;
    int status;
    const char* body;
  };
  const Case cases[] = {
      {"none registered", nullptr, 404, "Invalid admin command: "},
      {"serves nothing", std::make_shared<ServesNothing>(), 404, "Invalid admin command: "},
      {"serves commands", std::make_shared<ServesCommands>(), 200, "served /admin/status"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RegisterAdminSide(c.side);
    THTTPResponse r = ask();
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.body.find(c.body), std::string::npos) << r.body;
  }
  ::close(sv[1]);
}

TEST(AdminSideRouting, OnlyTheOverriddenPushArrives) {
  SideGuard guard;
  auto side = std::make_shared<ServesCommands>();
  BroadcastStatusUpdate();  // nobody registered: nothing happens
  RegisterAdminSide(side);
  BroadcastErrorLogAdd("line");  // an empty default
  BroadcastStatusUpdate();
  EXPECT_EQ(side->statusPushes, 1);
}
