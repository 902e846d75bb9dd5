import "../shell";
import "../styles/app.css";
import { createRoot } from "react-dom/client";
import { MainPage } from "./MainPage";

const root = document.getElementById("root");
if (!root) throw new Error("Main page root not found");
createRoot(root).render(<MainPage />);
