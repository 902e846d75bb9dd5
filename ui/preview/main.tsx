import "../shell";
import { createRoot } from "react-dom/client";
import { PreviewPage } from "./PreviewPage";

const root = document.getElementById("root");
if (!root) throw new Error("Preview root not found");
createRoot(root).render(<PreviewPage />);
