"""Debian's headless Chromium for the page's tests: a fresh profile that
fetches nothing of its own, the network cut off (the page must need none),
and downloads into a folder without asking."""

from selenium import webdriver
from selenium.webdriver.chrome.service import Service


def start_chromium(profile, downloads):
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for flag in ("--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", "--disable-dev-shm-usage", "--window-size=1280,800",
                 "--lang=en-US", "--user-data-dir=" + profile):
        options.add_argument(flag)
    # An English browser, so that anything the browser words itself (a file
    # input's button) would be English. A second download from one page asks
    # the user first; the tests allow it.
    options.add_experimental_option("prefs", {
        "intl.accept_languages": "en-US,en",
        "download.default_directory": downloads, "download.prompt_for_download": False,
        "profile.default_content_setting_values.automatic_downloads": 1})
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    driver.execute_cdp_cmd("Browser.setDownloadBehavior",
                           {"behavior": "allow", "downloadPath": downloads})
    driver.execute_cdp_cmd("Network.enable", {})
    driver.execute_cdp_cmd("Network.emulateNetworkConditions",
                           {"offline": True, "latency": 0, "downloadThroughput": 0,
                            "uploadThroughput": 0})
    return driver
