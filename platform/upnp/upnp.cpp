#include "platform/upnp/upnp.h"

// The library is built as C99, where its integer type is unsigned long long;
// C++ does not define __STDC_VERSION__, so its header would choose unsigned
// int and misplace every field after it in the port listing. Its own choice,
// made here before it is included.
#define MINIUPNPCTYPES_H_INCLUDED
#define UNSIGNED_INTEGER unsigned long long
#define STRTOUI strtoull
#include <miniupnpc/miniupnpc.h>
#include <miniupnpc/portlistingparse.h>
#include <miniupnpc/upnpcommands.h>
#include <miniupnpc/upnpreplyparse.h>

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int kDiscoveryMs = 2000;
// One search, for the gateway's own device type: the library's default
// search tries four types in turn, each for the full time, when nothing
// answers.
constexpr const char* kGatewayType = "urn:schemas-upnp-org:device:InternetGatewayDevice:1";
constexpr int kArrayIndexInvalid = 713;  // the end of the mapping list
constexpr int kNoSuchEntry = 714;
constexpr int kPortMappingNotFound = 730;  // none in the range asked
constexpr int kPageSize = 1000;

int Port(const char* text) { return std::atoi(text); }

}  // namespace

struct TUPnPRouter::TImpl {
  UPNPUrls Urls{};
  IGDdatas Data{};
  ~TImpl() { FreeUPNPUrls(&Urls); }
  const char* Control() const { return Urls.controlURL; }
  const char* Service() const { return Data.first.servicetype; }
};

TUPnPRouter::TUPnPRouter(std::unique_ptr<TImpl> Impl) : impl_(std::move(Impl)) {}
TUPnPRouter::~TUPnPRouter() = default;

std::unique_ptr<TUPnPRouter> TUPnPRouter::Discover() {
  int error = 0;
  UPNPDev* devices = upnpDiscoverDevice(kGatewayType, kDiscoveryMs, nullptr, nullptr, UPNP_LOCAL_PORT_ANY, 0, 2, &error);
  if (!devices) return nullptr;
  auto impl = std::make_unique<TImpl>();
  char lanAddress[64] = {};
  // Later releases added the external address to the call and split its
  // answers: there 1..3 are gateways (connected, private address, not
  // connected), here 1..2 (connected, not connected).
#if MINIUPNPC_API_VERSION >= 18
  char wanAddress[64] = {};
  const int found = UPNP_GetValidIGD(devices, &impl->Urls, &impl->Data, lanAddress, sizeof lanAddress, wanAddress,
                                     sizeof wanAddress);
  const bool gateway = found >= 1 && found <= 3;
#else
  const int found = UPNP_GetValidIGD(devices, &impl->Urls, &impl->Data, lanAddress, sizeof lanAddress);
  const bool gateway = found == 1 || found == 2;
#endif
  freeUPNPDevlist(devices);
  if (!gateway || !impl->Control()) return nullptr;
  return std::unique_ptr<TUPnPRouter>(new TUPnPRouter(std::move(impl)));
}

// A router of the second version lists its mappings by protocol and port
// range, a page per call; one of the first only by index, a call per
// mapping, which some routers answer in time growing with the list (a list
// of 100 takes seconds). So the pages first, and the index when the router
// has no pages (or fails them). Pages come by port, TCP first.
bool TUPnPRouter::ReadMappings(std::vector<TPortMapping>& Mappings) const {
  char extIP[40] = {};
  if (UPNP_GetExternalIPAddress(impl_->Control(), impl_->Service(), extIP) != UPNPCOMMAND_SUCCESS) extIP[0] = 0;
  std::vector<TPortMapping> paged;
  if (ReadPages(paged, extIP)) {
    Mappings.insert(Mappings.end(), paged.begin(), paged.end());
    return true;
  }
  for (int i = 0;; ++i) {
    // Sized beyond what the library writes into each.
    char extPort[16] = {}, client[64] = {}, intPort[16] = {}, protocol[16] = {}, desc[128] = {}, enabled[16] = {},
         remote[128] = {}, duration[32] = {};
    const int r = UPNP_GetGenericPortMappingEntry(impl_->Control(), impl_->Service(), std::to_string(i).c_str(),
                                                  extPort, client, intPort, protocol, desc, enabled, remote, duration);
    if (r == kArrayIndexInvalid) return true;
    if (r != UPNPCOMMAND_SUCCESS) return false;
    Mappings.push_back({desc, Port(extPort), Port(intPort), extIP, client, protocol, std::atoi(enabled) != 0});
  }
}

bool TUPnPRouter::ReadPages(std::vector<TPortMapping>& Mappings, const std::string& ExtIP) const {
  for (const char* protocol : {"TCP", "UDP"}) {
    // A page shorter than asked is the last; else the next starts after its
    // highest port.
    for (int start = 1; start <= 65535;) {
      PortMappingParserData page{};
      const int r = UPNP_GetListOfPortMappings(impl_->Control(), impl_->Service(), std::to_string(start).c_str(),
                                               "65535", protocol, std::to_string(kPageSize).c_str(), &page);
      if (r == kPortMappingNotFound || r == kNoSuchEntry) break;
      if (r != UPNPCOMMAND_SUCCESS) {
        FreePortListing(&page);
        return false;
      }
      int highest = 0, count = 0;
      for (const PortMapping* m = page.l_head; m; m = m->l_next, ++count) {
        Mappings.push_back({m->description, m->externalPort, m->internalPort, ExtIP, m->internalClient, m->protocol,
                            m->enabled != 0});
        highest = std::max<int>(highest, m->externalPort);
      }
      FreePortListing(&page);
      if (count < kPageSize || highest < start) break;
      start = highest + 1;
    }
  }
  return true;
}

bool TUPnPRouter::Add(int ExtPort, int IntPort, bool Enabled, const std::string& Client, const std::string& Protocol,
                      const std::string& Desc) const {
  const std::string ext = std::to_string(ExtPort), in = std::to_string(IntPort);
  if (Enabled)
    return UPNP_AddPortMapping(impl_->Control(), impl_->Service(), ext.c_str(), in.c_str(), Client.c_str(),
                               Desc.c_str(), Protocol.c_str(), nullptr, "0") == UPNPCOMMAND_SUCCESS;
  // The library's own call always asks for an enabled mapping; this is the
  // same request with NewEnabled 0.
  UPNParg args[] = {{"NewRemoteHost", ""},
                    {"NewExternalPort", ext.c_str()},
                    {"NewProtocol", Protocol.c_str()},
                    {"NewInternalPort", in.c_str()},
                    {"NewInternalClient", Client.c_str()},
                    {"NewEnabled", "0"},
                    {"NewPortMappingDescription", Desc.c_str()},
                    {"NewLeaseDuration", "0"},
                    {nullptr, nullptr}};
  int size = 0;
  char* answer = simpleUPnPcommand(-1, impl_->Control(), impl_->Service(), "AddPortMapping", args, &size);
  if (!answer) return false;
  NameValueParserData reply{};
  ParseNameValue(answer, size, &reply);
  // A SOAP fault carries an errorCode; a success carries nothing of note.
  const bool ok = GetValueFromNameValueList(&reply, "errorCode") == nullptr && size > 0;
  ClearNameValueList(&reply);
  std::free(answer);
  return ok;
}

bool TUPnPRouter::Remove(int ExtPort, const std::string& Protocol) const {
  return UPNP_DeletePortMapping(impl_->Control(), impl_->Service(), std::to_string(ExtPort).c_str(),
                                Protocol.c_str(), nullptr) == UPNPCOMMAND_SUCCESS;
}

bool RefreshMappings(std::vector<TPortMapping>& Mappings) {
  Mappings.clear();
  auto router = TUPnPRouter::Discover();
  return router && router->ReadMappings(Mappings);
}

bool AddMapping(int ExtPort, int IntPort, bool Enabled, const std::string& Client, const std::string& Protocol,
                const std::string& Desc) {
  auto router = TUPnPRouter::Discover();
  return router && router->Add(ExtPort, IntPort, Enabled, Client, Protocol, Desc);
}

bool RemoveMapping(int ExtPort, const std::string& Protocol) {
  auto router = TUPnPRouter::Discover();
  return router && router->Remove(ExtPort, Protocol);
}
