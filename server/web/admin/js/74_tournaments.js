// The Tournaments tab: the ring-game tab's nine buttons with the
// tournaments' commands; its action menu adds saving and loading the
// registrations, and its board (TourneyBoard) the no-show removal and the
// multi-select Unregister.

gameTabWire("Trny");
