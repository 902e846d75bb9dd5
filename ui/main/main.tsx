import "../shell";
import "../styles/app.css";
import { createRoot } from "react-dom/client";
import { MainPage } from "./MainPage";
import { keepTypingFocusOnPress } from "./typingFocus";
import { trackWindowActivity } from "./windowActivity";

const root = document.getElementById("root");
if (!root) throw new Error("Main page root not found");
trackWindowActivity();
keepTypingFocusOnPress();
createRoot(root).render(<MainPage />);
