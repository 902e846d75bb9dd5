// First of all: the host lists the notes while the rest of the page's script runs.
import "./askForListFirst";
import "../shell";
import "../styles/app.css";
import { createRoot } from "react-dom/client";
import { earlyListArrived } from "./earlyList";
import { MainPage } from "./MainPage";
import { keepTypingFocusOnPress } from "./typingFocus";
import { trackWindowActivity } from "./windowActivity";

// The first render waits a moment for the first screenful of notes, so that the first
// frame already shows the cards.
const FIRST_RENDER_WAITS_MS = 100;

// The host composites this window, and so lets its surface be translucent, only where that
// is cheap; it says so in the page's address.
document.documentElement.classList.toggle(
  "surface-translucent",
  new URLSearchParams(location.search).get("surface") === "translucent",
);

const root = document.getElementById("root");
if (!root) throw new Error("Main page root not found");
trackWindowActivity();
keepTypingFocusOnPress();
void earlyListArrived(FIRST_RENDER_WAITS_MS).then(() => {
  createRoot(root).render(<MainPage />);
});
