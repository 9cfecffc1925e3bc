// The local router's static port mappings over UPnP IGD (miniupnpc), in
// place of the desktop's NAT automation object.
//
// Every call discovers the router afresh (SSDP, IPv4, 2 s) and blocks the
// calling thread meanwhile; nothing is kept between calls. "No router" is a
// failed call, as is any refusal or transport error. Safe from any thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

// One mapping as the router reports it.
struct TPortMapping {
  std::string Desc;
  int ExtPort = 0;
  int IntPort = 0;
  std::string ExtIP;  // the router's external address
  std::string IntIP;  // the internal client
  std::string Protocol;  // "TCP" or "UDP"
  bool Enabled = true;
};

// A discovered Internet gateway device; each operation is one or more SOAP
// calls to its WAN connection service.
class TUPnPRouter {
 public:
  // Null when no valid gateway answers within the discovery time.
  static std::unique_ptr<TUPnPRouter> Discover();
  ~TUPnPRouter();
  TUPnPRouter(const TUPnPRouter&) = delete;
  TUPnPRouter& operator=(const TUPnPRouter&) = delete;

  // Appends the router's mappings (TCP then UDP, by port, where the router
  // lists by page; else in its own order); false when a call fails before
  // the end of the list (what was read stays appended).
  bool ReadMappings(std::vector<TPortMapping>& Mappings) const;
  // A static mapping (lease 0 asked). Enabled false goes out as NewEnabled 0;
  // a router may store it enabled all the same.
  bool Add(int ExtPort, int IntPort, bool Enabled, const std::string& Client, const std::string& Protocol,
           const std::string& Desc) const;
  bool Remove(int ExtPort, const std::string& Protocol) const;

 private:
  struct TImpl;
  bool ReadPages(std::vector<TPortMapping>& Mappings, const std::string& ExtIP) const;
  explicit TUPnPRouter(std::unique_ptr<TImpl> Impl);
  std::unique_ptr<TImpl> impl_;
};

// The three operations of the router window, each on a freshly discovered
// router; false when there is none or it refuses. RefreshMappings empties
// Mappings first.
bool RefreshMappings(std::vector<TPortMapping>& Mappings);
bool AddMapping(int ExtPort, int IntPort, bool Enabled, const std::string& Client, const std::string& Protocol,
                const std::string& Desc);
bool RemoveMapping(int ExtPort, const std::string& Protocol);
